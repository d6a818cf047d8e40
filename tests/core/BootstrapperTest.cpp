#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/app/Bootstrapper.h"
#include "core/app/KilnApplication.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {
namespace {

using engine::LogType;

class FakeSplashLoader : public ILoadingSplashLoader {
public:
    engine::GameObject* Instantiate(engine::Transform& parent) override {
        if (Fail) {
            return nullptr;
        }
        Made = engine::GameObject::Create("LoadingSplash");
        Made->transform()->SetParent(&parent, false);
        return Made;
    }
    void Release(engine::GameObject* instance) override { Released.push_back(instance); }

    bool Fail = false;
    engine::GameObject* Made = nullptr;
    std::vector<engine::GameObject*> Released;
};

class BootstrapperTest : public ::testing::Test {
protected:
    ~BootstrapperTest() override { engine::Log::SetFilter(LogType::Info); }

    // The first scene: an inactive error object and the bootstrapper, set up
    // before it wakes.
    Bootstrapper& MakeScene(std::function<void(Bootstrapper&)> setUp) {
        mErrorObject = engine::GameObject::Create("Error");
        mErrorObject->SetActive(false);
        engine::GameObject* object = engine::GameObject::Create("Bootstrapper");
        object->SetActive(false);
        auto* bootstrapper = object->AddComponent<Bootstrapper>();
        bootstrapper->_errorObject = mErrorObject;
        bootstrapper->_loadingSplash = mSplash;
        setUp(*bootstrapper);
        object->SetActive(true);
        return *bootstrapper;
    }

    void Frame() { mEngine.RunFrame(0.02f, 0.02, 1); }

    engine::LogCapture mLog;
    engine::Engine mEngine;
    std::shared_ptr<FakeSplashLoader> mSplash = std::make_shared<FakeSplashLoader>();
    engine::GameObject* mErrorObject = nullptr;
};

TEST_F(BootstrapperTest, ShowsTheSplashThenMakesTheApplicationAFrameLater) {
    Bootstrapper& bootstrapper = MakeScene([](Bootstrapper& b) {
        b._configureApplication = [](KilnApplication& application) { application._targetFrameRate = 45; };
    });
    ASSERT_NE(mSplash->Made, nullptr);
    EXPECT_EQ(mSplash->Made->transform()->parent(), bootstrapper.transform());

    Frame();
    EXPECT_EQ(bootstrapper.Application(), nullptr);
    EXPECT_EQ(engine::Log::Filter(), LogType::Info);
    Frame();
    KilnApplication* application = bootstrapper.Application();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->gameObject()->name(), "Application");
    EXPECT_EQ(application->_targetFrameRate, 45);
    EXPECT_EQ(engine::Log::Filter(), LogType::Error);  // from now on only errors and exceptions
    Frame();
    EXPECT_TRUE(application->IsInitialized());
    EXPECT_FALSE(mErrorObject->activeSelf());

    engine::Object::DestroyImmediate(bootstrapper.gameObject());
    EXPECT_EQ(mSplash->Released, std::vector<engine::GameObject*>{mSplash->Made});
}

TEST_F(BootstrapperTest, ASplashThatCannotBeMadeShowsTheErrorAndStopsThere) {
    mSplash->Fail = true;
    Bootstrapper& bootstrapper = MakeScene([](Bootstrapper&) {});
    EXPECT_TRUE(mErrorObject->activeSelf());
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    EXPECT_EQ(bootstrapper.Application(), nullptr);
    EXPECT_EQ(engine::Log::Filter(), LogType::Info);
}

TEST_F(BootstrapperTest, AnApplicationThatCannotBeMadeShowsTheError) {
    Bootstrapper& bootstrapper = MakeScene([](Bootstrapper& b) {
        b._configureApplication = [](KilnApplication&) { throw std::runtime_error("template is broken"); };
    });
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    EXPECT_TRUE(mErrorObject->activeSelf());
    EXPECT_EQ(bootstrapper.Application(), nullptr);
    EXPECT_TRUE(mLog.Contains(LogType::Exception, "std::runtime_error: template is broken"));
    EXPECT_TRUE(engine::Object::FindObjectsOfType<KilnApplication>(true).empty());
    EXPECT_EQ(engine::Log::Filter(), LogType::Info);
}

}  // namespace
}  // namespace kiln
