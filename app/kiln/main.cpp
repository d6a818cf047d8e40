#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app{"kiln: the game, headless, against the embedded local back end"};
    CLI11_PARSE(app, argc, argv);
    std::printf("kiln: started\n");
    std::printf("kiln: done\n");
    return 0;
}
