// Runs a libFuzzer entry point without libFuzzer, so that a target the
// project's own compiler builds can run in CI: every seed once, then seeded
// mutations of the seeds (bytes flipped, set, inserted, removed, repeated,
// and tokens that matter to the formats spliced in) until the time or the
// count is up. The same arguments give the same inputs. An input that ends
// the run (a finding's abort, a crash, a sanitizer's report) is written to the
// artifact file first, to run again as a seed.
//   <target> [--seconds S] [--runs N] [--seed X] [--artifact FILE] seed-folder...
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Present in the sanitizer builds only.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// The input being run and where it goes if the run ends in it; read by the
// handlers below, which may only make system calls.
const std::string* gCurrent = nullptr;
const char* gArtifact = nullptr;

void WriteArtifact() {
    if (gCurrent == nullptr || gArtifact == nullptr) {
        return;
    }
    const int file = ::open(gArtifact, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(file, gCurrent->data(), gCurrent->size());
        ::close(file);
    }
    gArtifact = nullptr;  // once
}

void OnFatalSignal(int signal) {
    WriteArtifact();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

const char* const Tokens[] = {"\r\n", "\r\n\r\n", "\n", " ", ":", "\xff", "\xc3\x28", "\xed\xa0\x80", "%C3%28",
                              "%00", "%", "/", "?", "Content-Length: ", "Transfer-Encoding: chunked\r\n",
                              "Expect: 100-continue\r\n", "X-Purchase-Id:", "Connection: close\r\n", "{", "}", "[",
                              "]", "\"", "\\u0000", "\\ud800", "null", "true", "-1", "0", "2147483648",
                              "99999999999999999999", "1e999", ",", "\"Data\":", "\"Keys\":null", "HTTP/1.0",
                              "GET ", "PUT ", "/Client/", "/CloudScript/ExecuteFunction", "/VerifyGhost/k1ln"};

void Run(const std::string& input) {
    gCurrent = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    gCurrent = nullptr;
}

std::string Mutate(std::string input, std::mt19937_64& random) {
    auto below = [&random](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    const std::size_t edits = 1 + below(4);
    for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t at = below(input.size() + 1);
        switch (below(6)) {
            case 0:
                if (!input.empty()) {
                    input[std::min(at, input.size() - 1)] ^= static_cast<char>(1u << below(8));
                }
                break;
            case 1:
                if (!input.empty()) {
                    input[std::min(at, input.size() - 1)] = static_cast<char>(below(256));
                }
                break;
            case 2:
                input.insert(at, std::string(1 + below(8), static_cast<char>(below(256))));
                break;
            case 3:
                input.erase(at, below(16));
                break;
            case 4: {
                const std::size_t from = below(input.size() + 1);
                const std::string piece = input.substr(from, below(64));
                input.insert(at, piece);
                break;
            }
            default:
                input.insert(at, Tokens[below(std::size(Tokens))]);
                break;
        }
    }
    return input.size() > (64u << 10) ? input.substr(0, 64u << 10) : input;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    long long runs = -1;
    std::uint64_t seed = 1;
    std::vector<std::string> seeds;
    std::string artifact;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::atoll(argv[++i]);
        } else if (argument == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--artifact" && i + 1 < argc) {
            artifact = argv[++i];
        } else if (argument == "--help") {
            std::printf("%s [--seconds S] [--runs N] [--seed X] [--artifact FILE] seed-folder...\n", argv[0]);
            return 0;
        } else {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(argument, error)) {
                std::ifstream file(entry.path(), std::ios::binary);
                seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            }
            if (error) {
                std::fprintf(stderr, "cannot read the seed folder %s: %s\n", argument.c_str(), error.message().c_str());
                return 2;
            }
        }
    }
    if (seeds.empty()) {
        seeds.emplace_back();
    }
    std::sort(seeds.begin(), seeds.end());  // folder order is the file system's
    if (!artifact.empty()) {
        gArtifact = artifact.c_str();
        for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
            ::signal(signal, OnFatalSignal);
        }
        if (__sanitizer_set_death_callback != nullptr) {
            __sanitizer_set_death_callback(WriteArtifact);
        }
    }
    for (const std::string& input : seeds) {
        Run(input);
    }
    std::mt19937_64 random(seed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long long done = 0;
    while (runs < 0 ? std::chrono::steady_clock::now() < deadline : done < runs) {
        Run(Mutate(seeds[static_cast<std::size_t>(random() % seeds.size())], random));
        ++done;
    }
    std::printf("%lld inputs from %zu seeds (seed %llu), no finding\n", done, seeds.size(),
                static_cast<unsigned long long>(seed));
    return 0;
}
