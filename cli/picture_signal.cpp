#include "cli/picture_signal.h"

#include <signal.h>

#include <atomic>

namespace cli {

namespace {
std::atomic<int> g_requests{0};
void OnPictureSignal(int) { g_requests.fetch_add(1); }
}  // namespace

void InstallPictureSignal() {
    struct sigaction sa{};
    sa.sa_handler = &OnPictureSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &sa, nullptr);
}

int PictureRequests() { return g_requests.load(); }

}  // namespace cli
