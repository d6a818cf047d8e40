#include "engine/loop/Report.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace engine {

namespace {

std::mutex sSinkMutex;
ReportSink sSink;

void Write(ReportKind kind, const std::string& text) {
    ReportSink sink;
    {
        std::lock_guard<std::mutex> lock(sSinkMutex);
        sink = sSink;
    }
    if (sink) {
        sink(kind, text);
    } else {
        std::fprintf(stderr, "%s: %s\n", kind == ReportKind::Error ? "error" : "exception", text.c_str());
    }
}

}  // namespace

ReportSink SetReportSink(ReportSink sink) {
    std::lock_guard<std::mutex> lock(sSinkMutex);
    return std::exchange(sSink, std::move(sink));
}

void ReportError(std::string_view text) { Write(ReportKind::Error, std::string(text)); }

void ReportException(std::string_view context, std::exception_ptr exception) {
    std::string text(context);
    try {
        if (exception) {
            std::rethrow_exception(exception);
        }
        text += ": no exception";
    } catch (const std::exception& e) {
        text += ": ";
        text += e.what();
    } catch (...) {
        text += ": unknown exception";
    }
    Write(ReportKind::Exception, text);
}

}  // namespace engine
