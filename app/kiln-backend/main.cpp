// kiln-backend: the local back-end service over HTTP on loopback, until
// interrupted (Ctrl-C) or terminated.

#include "service/BackendHttpServer.h"
#include "service/BackendService.h"
#include "engine/storage/ContentLocation.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>

// Parses the options, then runs the back end until a signal arrives. The service opens the
// database and seed folder named in its settings, the HTTP server is built on top of it, and the
// main thread then does nothing but wait in sigwait. Interrupting and terminating both end in an
// orderly Stop and exit status 0, while an exception from set-up is printed and gives 1.
int main(int argc, char** argv) {
    CLI::App app{"kiln-backend: the game's local back-end service (client operations, cloud functions and the ghost "
                 "web service) over HTTP on a loopback address"};
    std::string address = "127.0.0.1";
    int port = 8470;
    std::string database = "kiln-backend.sqlite3";
    std::string content;
    app.add_option("--address", address, "loopback address to listen on (127.x.x.x, ::1 or localhost)")
        ->capture_default_str();
    app.add_option("--port", port, "port to listen on (0: any free port)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--database", database, "SQLite database file (created when missing)")->capture_default_str();
    app.add_option("--content", content,
                   "seed folder: title data, catalogue, stores, currencies (default: backend/ of the content "
                   "in share/kiln/ of the install prefix, else of the checkout the build came from)");
    CLI11_PARSE(app, argc, argv);

    // Every thread started below inherits the blocked signals, so this one
    // alone takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The mask has to be set before the service and server exist. A Ctrl-C during start-up stays
    // pending and is taken by sigwait below instead of killing the process half way.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        if (content.empty()) {
            content =
                (engine::LocateOwnContent(KILN_INSTALL_CONTENT_FROM_BIN, KILN_BUILD_TREE_CONTENT_DIR) / "backend")
                    .string();
        }
        backend::BackendServiceSettings settings;
        settings.DatabasePath = database;
        settings.ContentFolder = content;
        backend::BackendService service(settings);
        // Declared after the service it refers to, so it is destroyed first.
        backend::BackendHttpServer server(service);
        server.Start(address, port);
        // A colon marks an IPv6 address, which a URL needs in brackets: ::1 prints as [::1] before
        // the port.
        const bool ipv6 = address.find(':') != std::string::npos;
        // Prints the server's own port, because with --port 0 the number asked for is not the one
        // in use.
        std::printf("kiln-backend: listening on http://%s%s%s:%d/ (database %s)\n", ipv6 ? "[" : "", address.c_str(),
                    ipv6 ? "]" : "", server.Port(), database.c_str());
        // Output to a pipe is block-buffered, so without the flush a parent process waiting for
        // this line would not see it.
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        std::printf("kiln-backend: stopping\n");
        server.Stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiln-backend: %s\n", error.what());
        return 1;
    }
    return 0;
}
