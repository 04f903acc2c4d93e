// The stand-in model server (tools/standins/model_server.py), run by a test.
#pragma once

#include <windows.h>

#include "support/devserver_wait_win.h" // waitFor, kMustHappenMs

#include <string>
#include <string_view>
#include <vector>

namespace zeltest {

class ModelStandin {
  public:
    ModelStandin() = default;
    ~ModelStandin();
    ModelStandin(const ModelStandin&) = delete;
    ModelStandin& operator=(const ModelStandin&) = delete;

    // Starts it with the key it expects; port 0 lets it choose. Waits until it
    // answers.
    bool start(std::string_view key, int port = 0);
    void stop();
    int port() const { return port_; }

    // {"status":..,"delayMs":..,"close":..,"path":..} for the model endpoints
    // (tools/standins/model_server.py lists every key).
    bool behaviour(std::string_view json);
    // Streamed completions so far, oldest first: {eventsSent, end, ...}.
    std::vector<std::string> streams();
    // Lets a stream held by "holdAfter" go on.
    bool release();
    bool reset();
    // Requests the model endpoints received, oldest first (JSON objects), without
    // the gateway's health probes unless asked for.
    std::vector<std::string> requests(bool withProbes = false);

  private:
    std::string control(std::string_view method, std::string_view path, std::string_view body);
    PROCESS_INFORMATION process_{};
    int port_ = 0;
};

} // namespace zeltest
