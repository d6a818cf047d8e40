/*
 * Gets at the message of a stored exception by throwing it again locally and catching it by type,
 * then logs the text with its context.
 */
#include "engine/loop/Report.h"

#include <string>

#include "engine/log/Log.h"

namespace engine {

void ReportException(std::string_view context, std::exception_ptr exception) {
    std::string text(context);
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so null gets its own text.
        if (exception) {
            std::rethrow_exception(exception);
        }
        text += ": no exception";
    } catch (const std::exception& e) {
        text += ": ";
        text += e.what();
    } catch (...) {
        text += ": an exception of unknown type";
    }
    Log::Exception(text, {});
}

}  // namespace engine
