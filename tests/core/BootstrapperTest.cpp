/*
 * Drives the bootstrapper through a scripted first scene and checks what the player would end up
 * with: a running application, or an error object and no application. Each test builds the scene
 * with MakeScene, which wakes the bootstrapper once it is wired up, and then runs frames until the
 * application appears or a limit is reached. Delays and faults are set on the asset system before
 * the scene wakes, because the splash is already requested during that wake. Reference counts are
 * checked along with the objects, so a template that stays loaded after its copy has gone fails
 * the test. The log filter is shared state that a successful boot changes, and the fixture puts it
 * back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/Bootstrapper.h"
#include "core/app/KilnApplication.h"
#include "engine/assets/AssetSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "tests/support/AssetTestTypes.h"

namespace kiln {
namespace {

using engine::LoadFault;
using engine::LogType;

// The folder acts as the root of the asset system, so choosing another one swaps the templates
// behind the same addresses.
std::filesystem::path BootFixtures(const char* folder = "boot") {
    return std::filesystem::path(KILN_FIXTURES_DIR) / folder;
}

class BootstrapperTest : public test::AssetTest {
protected:
    // The root is a parameter so that a derived fixture can run the same scene on other templates.
    explicit BootstrapperTest(std::filesystem::path root = BootFixtures()) : AssetTest(std::move(root)) {
        RegisterApplicationComponents();
    }
    // A successful boot leaves the filter at Error, which would hide the info lines of later
    // tests.
    ~BootstrapperTest() override { engine::Log::SetFilter(LogType::Info); }

    // The first scene: an inactive error object and the bootstrapper, set up
    // before it wakes.
    Bootstrapper& MakeScene(std::function<void(Bootstrapper&)> setUp = {}) {
        mErrorObject = engine::GameObject::Create("Error");
        mErrorObject->SetActive(false);
        engine::GameObject* object = engine::GameObject::Create("Bootstrapper");
        object->SetActive(false);
        auto* bootstrapper = object->AddComponent<Bootstrapper>();
        bootstrapper->_errorObject = mErrorObject;
        bootstrapper->_enableViewComponents = [this](engine::GameObject& splash) { mEnabled.push_back(&splash); };
        // Runs after the defaults above, so a test can replace them, and before activation, so the
        // bootstrapper wakes with the test's settings.
        if (setUp) setUp(*bootstrapper);
        object->SetActive(true);
        return *bootstrapper;
    }
    // Frames until the application exists, at most `limit`: how many it took, or -1.
    int FramesUntilApplication(Bootstrapper& bootstrapper, int limit = 20) {
        // Looks after each frame and counts from 1, so a result of 4 means the application was
        // there once the fourth frame had ended. A result of -1 also means that all `limit` frames
        // were run.
        for (int i = 1; i <= limit; ++i) {
            Frame();
            if (bootstrapper.Application() != nullptr) return i;
        }
        return -1;
    }
    // Counts in the scene and not through the bootstrapper, so an application it has let go of, or
    // one it outlived, is still found.
    int Applications() const { return static_cast<int>(engine::Object::FindObjectsOfType<KilnApplication>(true).size()); }

    engine::GameObject* mErrorObject = nullptr;
    std::vector<engine::GameObject*> mEnabled;
};

TEST_F(BootstrapperTest, ShowsTheSplashAtOnceThenMakesTheApplicationTemplateAFrameLater) {
    // The callback sees the application before its start-up; the 45 set here has to be still there
    // afterwards, which shows that the setting reached the running copy.
    Bootstrapper& bootstrapper = MakeScene([](Bootstrapper& b) {
        b._configureApplication = [](KilnApplication& application) {
            EXPECT_FALSE(application.IsInitialized());  // before its start-up
            application._targetFrameRate = 45;
        };
    });
    // No frame has run yet: the splash is made while MakeScene activates the object.
    engine::GameObject* splash = bootstrapper.InitialLoadingView();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->name(), "LoadingSplash");
    EXPECT_EQ(splash->transform()->parent(), bootstrapper.transform());
    EXPECT_EQ(mEnabled, std::vector<engine::GameObject*>{splash});
    EXPECT_EQ(assetSystem->ReferenceCount("LoadingSplash"), 1);

    // Frame 1 starts it, frame 2 (a frame later) asks for the copy, frame
    // 3's asset work makes it and frame 4's resumption sees it done.
    EXPECT_EQ(FramesUntilApplication(bootstrapper), 4);
    KilnApplication* application = bootstrapper.Application();
    EXPECT_EQ(application->gameObject()->name(), "Application");
    EXPECT_EQ(application->gameObject()->transform()->parent(), nullptr);
    EXPECT_EQ(application->_targetFrameRate, 45);
    EXPECT_TRUE(application->IsInitialized());
    EXPECT_EQ(engine::Log::Filter(), LogType::Error);  // from now on only errors and exceptions
    EXPECT_FALSE(mErrorObject->activeSelf());

    // The splash goes with the bootstrapper; the application stays.
    engine::Object::DestroyImmediate(bootstrapper.gameObject());
    // Released by the destruction itself, before another frame runs. The splash is a child of the
    // bootstrapper and goes with it, whereas the application has no parent and keeps its
    // reference.
    EXPECT_EQ(assetSystem->ReferenceCount("LoadingSplash"), 0);
    Frame();
    EXPECT_EQ(Applications(), 1);
    EXPECT_EQ(assetSystem->ReferenceCount("Application"), 1);
}

TEST_F(BootstrapperTest, ADelayedApplicationIsWaitedForFrameByFrame) {
    assetSystem->SetLoadDelay("Application", 3);
    Bootstrapper& bootstrapper = MakeScene();
    // The four frames of an undelayed boot plus the three of the delay.
    EXPECT_EQ(FramesUntilApplication(bootstrapper), 7);
    EXPECT_EQ(engine::Log::Filter(), LogType::Error);
}

TEST_F(BootstrapperTest, ADelayedSplashIsStillMadeSynchronously) {
    assetSystem->SetLoadDelay("LoadingSplash", 5);
    Bootstrapper& bootstrapper = MakeScene();
    // Checked without running a frame, so a delay of five would leave this null if the splash were
    // waited for.
    EXPECT_NE(bootstrapper.InitialLoadingView(), nullptr);
}

// One row of the table below: which template fails, in what way, and what the log must then hold.
struct FailureCase {
    const char* label;
    const char* address;
    LoadFault fault;
    const char* exceptionLine;  // the exception line logged, or null
};

TEST_F(BootstrapperTest, ATemplateThatCannotBeMadeShowsTheErrorAndTheGameDoesNotStart) {
    // Both templates with the same three faults each. A thrown fault must leave its text in the
    // log; for the other two the table names no line to look for.
    const std::vector<FailureCase> cases = {
        {"splash null", "LoadingSplash", LoadFault::NullResult, nullptr},
        {"splash failed", "LoadingSplash", LoadFault::Exception,
         "engine::AssetError: injected failure of InstantiateAsync(\"LoadingSplash\")"},
        {"splash torn down", "LoadingSplash", LoadFault::InvalidHandle, nullptr},
        {"application null", "Application", LoadFault::NullResult, nullptr},
        {"application failed", "Application", LoadFault::Exception,
         "engine::AssetError: injected failure of InstantiateAsync(\"Application\")"},
        {"application torn down", "Application", LoadFault::InvalidHandle, nullptr},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        capture.Clear();
        // Both faults are cleared first, since one set by an earlier row stays in force. Without
        // this the "Application" rows would still fail at the splash and test nothing new.
        assetSystem->SetLoadFault("LoadingSplash", LoadFault::None);
        assetSystem->SetLoadFault("Application", LoadFault::None);
        assetSystem->SetLoadFault(c.address, c.fault);
        Bootstrapper& bootstrapper = MakeScene();
        // Six frames are more than the four a good boot needs, so -1 means the boot stopped and
        // was not merely slow.
        EXPECT_EQ(FramesUntilApplication(bootstrapper, 6), -1);
        EXPECT_TRUE(mErrorObject->activeSelf());
        EXPECT_EQ(Applications(), 0);
        // The filter is narrowed by a boot that succeeds; after a failure it is still at Info.
        EXPECT_EQ(engine::Log::Filter(), LogType::Info);
        if (c.exceptionLine != nullptr) {
            // Through the bootstrap's handler: the exception's type and text.
            EXPECT_TRUE(capture.Contains(LogType::Exception, c.exceptionLine));
        }
        // Each row makes its own scene, so both objects are removed by hand. The frame that
        // follows comes before the counts are read.
        engine::Object::DestroyImmediate(bootstrapper.gameObject());
        engine::Object::DestroyImmediate(mErrorObject);
        Frame();
        EXPECT_EQ(assetSystem->ReferenceCount("Application"), 0);
        EXPECT_EQ(assetSystem->ReferenceCount("LoadingSplash"), 0);
    }
}

TEST_F(BootstrapperTest, AnApplicationThatCannotBeConfiguredIsRemovedBeforeItStarts) {
    Bootstrapper& bootstrapper = MakeScene([](Bootstrapper& b) {
        // By the time this throws, the copy of the template exists, so the bootstrapper has to
        // destroy it and give back its reference, not just skip the start.
        b._configureApplication = [](KilnApplication&) { throw std::runtime_error("no services"); };
    });
    EXPECT_EQ(FramesUntilApplication(bootstrapper, 6), -1);
    EXPECT_TRUE(mErrorObject->activeSelf());
    EXPECT_TRUE(capture.Contains(LogType::Exception, "std::runtime_error: no services"));
    EXPECT_EQ(Applications(), 0);
    EXPECT_EQ(assetSystem->ReferenceCount("Application"), 0);
}

// Runs the same scene on a folder whose "Application" template lacks the KilnApplication
// component.
class BootstrapperWithoutApplicationTest : public BootstrapperTest {
protected:
    BootstrapperWithoutApplicationTest() : BootstrapperTest(BootFixtures("boot-noapp")) {}
};

TEST_F(BootstrapperWithoutApplicationTest, ATemplateWithoutTheApplicationComponentShowsTheError) {
    Bootstrapper& bootstrapper = MakeScene();
    // Here the template loads without a fault and the failure comes from looking at the copy,
    // which must then be released like any other.
    EXPECT_EQ(FramesUntilApplication(bootstrapper, 6), -1);
    EXPECT_TRUE(mErrorObject->activeSelf());
    EXPECT_TRUE(capture.Contains(LogType::Exception,
                                 "std::invalid_argument: Bootstrapper: the \"Application\" template has no KilnApplication"));
    EXPECT_EQ(assetSystem->ReferenceCount("Application"), 0);
}

}  // namespace
}  // namespace kiln
