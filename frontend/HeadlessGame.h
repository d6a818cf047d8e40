#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "frontend/StartupFlow.h"

namespace backend {
class IGhostWebTransport;
class IPlayFabTransport;
}

namespace engine {
class AssetSystem;
class Engine;
class HttpClient;
class MainThreadDispatcher;
}  // namespace engine

namespace kiln {

class ApplicationTemplate;
class KilnApplication;
class StartupServices;

// The game as `kiln` runs it headless, up to the start-up flow: the engine,
// the client library over the given transport, the application object made
// by the first scene's bootstrapper and started, and the services the
// start-up screens use. The back end itself is the caller's: it hands over
// a transport (in process to an embedded service, or HTTP).
class HeadlessGame {
public:
    using TransportFactory =
        std::function<std::unique_ptr<backend::IPlayFabTransport>(engine::MainThreadDispatcher& dispatcher)>;
    using GhostTransportFactory =
        std::function<std::unique_ptr<backend::IGhostWebTransport>(engine::MainThreadDispatcher& dispatcher)>;

    struct Settings {
        std::filesystem::path ContentFolder;
        std::filesystem::path DataFolder;
        std::string TitleId = "kiln";
        std::string DeviceId = "kiln-headless";
        TransportFactory Transport;
        // The ghost web service: its base address (ending with "/") and the
        // transport to it; with an address but no transport, HTTP to that
        // address. Neither: uploads and downloads end unanswered.
        std::string GhostServiceAddress;
        GhostTransportFactory GhostWeb;
        // Whether the back end is still working on a call (none: not known).
        std::function<bool()> BackEndBusy;
    };

    // Runs frames until the application has started; std::runtime_error
    // naming what did not start.
    explicit HeadlessGame(const Settings& settings);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    engine::Engine& Engine() { return *mEngine; }
    KilnApplication& Application() { return *mApplication; }
    StartupContext& Context() { return mContext; }
    // The back end or the data decoding is still working: what a headless
    // run waits for between frames (StartupFlow::Options::BackgroundWorkPending).
    bool BackgroundWorkPending();

private:
    // Declared in the order they must outlive one another: the engine (and
    // with it the scene and the application object) goes last.
    std::unique_ptr<engine::Engine> mEngine;
    std::unique_ptr<ApplicationTemplate> mObjects;
    std::unique_ptr<engine::AssetSystem> mAssets;
    std::unique_ptr<StartupServices> mServices;
    KilnApplication* mApplication = nullptr;
    std::unique_ptr<engine::HttpClient> mGhostHttp;
    std::unique_ptr<backend::IGhostWebTransport> mGhostWeb;
    std::function<bool()> mBackEndBusy;
    StartupContext mContext;
};

}  // namespace kiln
