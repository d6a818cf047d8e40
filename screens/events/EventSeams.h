#pragma once

#include <string>
#include <vector>

namespace kiln {

// The reward splash queue as the event screens fill it: the unique ids of
// the claimed events, daily races and Pro Cup events apart.
class IEventRewardSplashQueue {
public:
    virtual ~IEventRewardSplashQueue() = default;
    virtual std::vector<std::string>& DailyRaceUniqueIds() = 0;
    virtual std::vector<std::string>& DailyRaceProCupUniqueIds() = 0;
};

// A yes/no dialog's answer, read by the screen that opened it once it has
// the focus back.
class IConfirmDialogResult {
public:
    virtual ~IConfirmDialogResult() = default;
    virtual bool Confirmed() const = 0;
};

// A callout overlay that points at one control, found by its object name.
class ICalloutOverlay {
public:
    virtual ~ICalloutOverlay() = default;
    virtual void SetControlId(const std::string& controlId) = 0;
};

}  // namespace kiln

namespace kiln {

// A reward view the Pro Cup splash opens as its child: a currency amount,
// and for a cash prize the real-money amount beside it.
class ICurrencyRewardView {
public:
    virtual ~ICurrencyRewardView() = default;
    virtual void SetCurrencyReward(const std::string& currencyId, int value, int cashValue) = 0;
};

}  // namespace kiln
