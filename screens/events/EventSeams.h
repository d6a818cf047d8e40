#pragma once

#include <string>

namespace kiln {

// A reward view the Pro Cup splash opens as its child: a currency amount,
// and for a cash prize the real-money amount beside it.
class ICurrencyRewardView {
public:
    virtual ~ICurrencyRewardView() = default;
    virtual void SetCurrencyReward(const std::string& currencyId, int value, int cashValue) = 0;
};

}  // namespace kiln
