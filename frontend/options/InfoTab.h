#pragma once

#include <memory>
#include <string>

#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frontend/options/OptionsServices.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIView.h"

namespace kiln {

class InfoOptionsView : public UIView {
    KILN_REFLECT(InfoOptionsView)

public:
    InfoOptionsView() = default;
    InfoOptionsView(const InfoOptionsView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<InfoOptionsView>(*this); }

    engine::Ref<engine::Button> CreditsButton;
    engine::Ref<engine::Button> TOSButton;
    engine::Ref<engine::Button> PolicyButton;
    engine::Ref<engine::Text> Version;
};

// The options screen's information tab: the application version, the
// credits and, in the system browser, the terms of service and the privacy
// policy, whose addresses are settings of the tab's asset.
class InfoTabController : public UIViewControllerOf<InfoOptionsView> {
    KILN_REFLECT(InfoTabController)

public:
    InfoTabController() = default;

    UITransitionProperties _creditsTransition;
    std::string TermsOfServiceURL;
    std::string PrivacyPolicyURL;
    std::string VersionStringId = "LABEL_VERSION";
    OptionsServices Services;

    void ShowCredits();
    void ShowTermsOfService();
    void ShowPrivacyPolicy();

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    void Listen(bool listen);

    int mCreditsListener = 0;
    int mTOSListener = 0;
    int mPolicyListener = 0;
};

}  // namespace kiln
