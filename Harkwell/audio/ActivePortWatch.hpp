// SPDX-License-Identifier: MIT
// Tells from the sound server's sink-info reports when the output of the sink in use changed
// without the sink changing: a new active port (headphones plugged into the same output).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace harkwell {

// One sink-info report: the sink's index and its active port ("" for a sink without ports).
struct SinkInfoReport {
    std::uint32_t sink;
    std::string activePort;
};

class ActivePortWatch {
public:
    // Watches this sink from now on (after connecting, or after the server moved the stream);
    // its current port is learnt from its next report, which is never a change.
    void follow(std::uint32_t sink) {
        sink_ = sink;
        port_.reset();
    }

    // Takes one report; true when it shows another active port on the sink in use.
    bool changed(const SinkInfoReport& report) {
        if (!sink_ || report.sink != *sink_) return false;
        const bool known = port_.has_value();
        const bool differs = known && *port_ != report.activePort;
        port_ = report.activePort;
        return differs;
    }

private:
    std::optional<std::uint32_t> sink_;
    std::optional<std::string> port_;
};

}  // namespace harkwell
