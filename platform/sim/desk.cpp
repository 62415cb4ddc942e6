#include "platform/sim/desk.h"

namespace sim {

Desk::Desk(const SimOptions& options) : machine_(options.machine) {}

Desk::~Desk() = default;

std::unique_ptr<Desk> Desk::make(const SimOptions& options, std::string& error) {
    std::unique_ptr<Desk> desk(new Desk(options));
    if (!options.trace_path.empty()) {
        desk->trace_ = std::make_unique<VcdTrace>(desk->machine_.bus(), options.trace_path);
        if (!desk->trace_->ok()) {
            error = "cannot write the trace file " + options.trace_path;
            return nullptr;
        }
    }
    return desk;
}

void Desk::finish() {
    machine_.bus().run_until(machine_.now());
    if (trace_) trace_->close();
}

}  // namespace sim
