// SPDX-License-Identifier: MIT
// The decision whether a sink-info report is a change of the output, on recorded sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/ActivePortWatch.hpp"

namespace harkwell {
namespace {

// What the back end sees, in order: a sink followed (connect or move) or a sink-info report.
struct Step {
    // A follow step passes only sink to follow(); a report step passes sink and port to changed()
    // and compares the result with change.
    enum Kind { follow, report } kind;
    std::uint32_t sink;
    std::string port;  // for reports
    bool change;       // what the report must be taken as
};

// For follow steps, port and change are filled only to complete the aggregate and are never read.
Step followSink(std::uint32_t sink) { return {Step::follow, sink, {}, false}; }
Step report(std::uint32_t sink, std::string port, bool change) {
    return {Step::report, sink, std::move(port), change};
}

// Taken together, the sequences expect a report to count as a change only when it is for the
// followed sink and its port differs from the one last learnt for that sink. After a follow, the
// first report only learns. In the move case, after followSink(2), sink 1's headphones report
// gives false, sink 2's "hdmi-output-0" gives false, and its "hdmi-output-1" gives true.
TEST(ActivePortWatch, RecordedSequencesOfSinkInfoReports) {
    const struct {
        const char* what;
        std::vector<Step> steps;
    } sequences[] = {
        {"headphones plugged in and out on the sink in use",
         {followSink(3), report(3, "analog-output-speaker", false), report(3, "analog-output-speaker", false),
          report(3, "analog-output-headphones", true), report(3, "analog-output-headphones", false),
          report(3, "analog-output-speaker", true)}},
        {"volume and state changes keep the port",
         {followSink(1), report(1, "analog-output-lineout", false), report(1, "analog-output-lineout", false),
          report(1, "analog-output-lineout", false)}},
        {"another sink switching its port is not ours",
         {followSink(1), report(1, "hdmi-output-0", false), report(2, "analog-output-speaker", false),
          report(2, "analog-output-headphones", false), report(1, "hdmi-output-0", false)}},
        {"a sink without ports never changes", {followSink(0), report(0, "", false), report(0, "", false)}},
        {"the first report after connecting only learns the port",
         {followSink(4), report(4, "analog-output-headphones", false)}},
        {"after a move the new sink's port is learnt, not compared with the old one's",
         {followSink(1), report(1, "analog-output-speaker", false), followSink(2),
          report(1, "analog-output-headphones", false), report(2, "hdmi-output-0", false),
          report(2, "hdmi-output-1", true)}},
        {"a report before any sink is followed",
         {report(0, "analog-output-speaker", false), followSink(0),
          report(0, "analog-output-headphones", false)}},
    };
    for (const auto& sequence : sequences) {
        // Each sequence gets a fresh watch, so learnt ports never carry across cases. The trace
        // names the failing sequence, and the streamed index names the failing step.
        SCOPED_TRACE(sequence.what);
        ActivePortWatch watch;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            if (step.kind == Step::follow) {
                watch.follow(step.sink);
            } else {
                EXPECT_EQ(watch.changed({step.sink, step.port}), step.change) << "step " << i;
            }
        }
    }
}

}  // namespace
}  // namespace harkwell
