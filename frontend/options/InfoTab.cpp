/*
 * Fills in the version text before the tab appears and connects its three buttons while it is
 * fully shown. The credits button leads to another screen through a transition, while the other
 * two hand a configured address to the system browser. Listener ids kept in the controller pair
 * each attach on entry with the detach on exit.
 */
#include "frontend/options/InfoTab.h"

#include <stdexcept>

#include "core/log/Logger.h"
#include "data/LocalisationData.h"
#include "engine/device/Device.h"
#include "engine/device/SystemBrowser.h"
#include "engine/text/Format.h"

namespace kiln {

KILN_FIELD_TABLE(InfoOptionsView, UIView, KILN_FIELD(CreditsButton), KILN_FIELD(TOSButton), KILN_FIELD(PolicyButton),
                 KILN_FIELD(Version))
KILN_FIELD_TABLE(InfoTabController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_creditsTransition), KILN_FIELD(TermsOfServiceURL),
                 KILN_FIELD(PrivacyPolicyURL), KILN_FIELD(VersionStringId))

namespace {

void OpenPage(const std::string& url, std::string_view what) {
    // An address left unset in the asset gives a log warning instead of opening the browser with
    // nothing.
    if (url.empty()) {
        Logger::LogWarning("No address is set for the " + std::string(what) + " page.");
        return;
    }
    engine::SystemBrowser::OpenURL(url);
}

}  // namespace

void InfoTabController::OnBeforeTransitionIn() {
    InfoOptionsView* view = View();
    if (view == nullptr) return;
    LocalisationData* localisation = Services.Localisation;
    if (engine::Text* version = view->Version.Get()) {
        // Without localisation the string id itself serves as the format, and the invariant
        // culture is used with it.
        const std::string format =
            localisation != nullptr ? localisation->GetLocalisedText(VersionStringId, true) : VersionStringId;
        const engine::CultureInfo& culture =
            localisation != nullptr ? localisation->CurrentCulture() : engine::CultureInfo::InvariantCulture();
        try {
            // The version fills the placeholder of the text: "Version {0}" with version 1.2 shows
            // "Version 1.2".
            version->SetText(engine::Format(culture, format, engine::Device::applicationVersion()));
        } catch (const std::invalid_argument& exception) {
            // A text that is not a valid format is shown as it stands.
            Logger::LogException(exception);
            version->SetText(format);
        }
    }
    if (localisation != nullptr) localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

void InfoTabController::OnTransitionInComplete() { Listen(true); }
void InfoTabController::OnBeforeTransitionOut() { Listen(false); }

void InfoTabController::Listen(bool listen) {
    InfoOptionsView* view = View();
    if (view == nullptr) return;
    // An id of 0 means not attached, so a repeated detach is harmless. A missing button is skipped
    // and the others are still connected.
    auto wire = [listen](engine::Button* button, int& id, std::function<void()> action) {
        if (button == nullptr) return;
        if (listen) {
            id = button->onClick.AddListener(std::move(action));
        } else if (id != 0) {
            button->onClick.RemoveListener(id);
            id = 0;
        }
    };
    wire(view->CreditsButton.Get(), mCreditsListener, [this] { ShowCredits(); });
    wire(view->TOSButton.Get(), mTOSListener, [this] { ShowTermsOfService(); });
    wire(view->PolicyButton.Get(), mPolicyListener, [this] { ShowPrivacyPolicy(); });
}

// The transition is used as the asset sets it up, with no target chosen in code.
void InfoTabController::ShowCredits() { Transition(_creditsTransition); }
void InfoTabController::ShowTermsOfService() { OpenPage(TermsOfServiceURL, "terms of service"); }
void InfoTabController::ShowPrivacyPolicy() { OpenPage(PrivacyPolicyURL, "privacy policy"); }

}  // namespace kiln
