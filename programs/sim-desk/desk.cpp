#include "programs/sim-desk/desk.h"

#include <cstdio>

#include "drive/disk/d64_image.h"
#include "drive/disk/demo_disk.h"
#include "programs/sim-desk/disk_file.h"

namespace sim {

namespace {

// The image file that KESTREL's item (3) writes, in the current directory.
constexpr char written_image_name[] = "testdisk.d64";

// Whether `path` is the image file item (3) writes: that file under any
// name, or, before it exists, a name for it in the current directory.
bool is_written_image(const std::string& path) {
    const auto target = identity_of(path);
    if (target && target == identity_of(written_image_name)) return true;
    const auto slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return base == written_image_name && identity_of(dir) == identity_of(".");
}

// The file the disk is saved to: never one the run reads or writes besides.
bool check_save_path(const SimOptions& options, std::string& error) {
    const std::string& save = options.save_disk_path;
    if (options.no_drive) {
        error = "--save-disk " + save + ": with --no-drive there is no disk to save";
        return false;
    }
    if (!options.disk_path.empty() && same_file(save, options.disk_path)) {
        error = "--save-disk " + save + " is the disk image " + options.disk_path +
                ", which is never changed: save the disk as written to another file";
        return false;
    }
    if (!options.trace_path.empty() && same_file(save, options.trace_path)) {
        error = "--save-disk " + save + " is the trace file " + options.trace_path;
        return false;
    }
    if (is_written_image(save)) {
        error = "--save-disk " + save + " is " + written_image_name +
                " in the current directory, which item (3) replaces";
        return false;
    }
    return can_save_file(save, error);
}

}  // namespace

Desk::Desk(const SimOptions& options)
    : machine_(options.machine),
      trace_path_(options.trace_path),
      save_disk_path_(options.save_disk_path) {}

Desk::~Desk() = default;

std::unique_ptr<Desk> Desk::make(const SimOptions& options, std::string& error) {
    // Every input is read and checked before any output file is opened: a
    // refused run leaves every file as it was.
    D64Result disk;
    std::optional<FileIdentity> disk_file;
    if (options.no_drive) {
        // Nothing goes into the drive.
    } else if (options.disk_path.empty()) {
        disk.image = make_demo_disk();
    } else {
        std::vector<std::uint8_t> bytes;
        disk_file.emplace();
        if (!read_disk_file(options.disk_path, bytes, *disk_file, error)) return nullptr;
        disk = D64Image::from_bytes(std::move(bytes), options.disk_path);
        if (!disk) {
            error = disk.error;
            return nullptr;
        }
        // Item (3) replaces this file in the current directory, even after
        // a read that failed part way: it must not be the disk in the drive.
        if (identity_of(written_image_name) == disk_file) {
            error = "the disk image " + options.disk_path + " is " + written_image_name +
                    " in the current directory, which item (3) replaces: put a copy of it in "
                    "the drive instead";
            return nullptr;
        }
    }
    if (!options.trace_path.empty() && disk_file && identity_of(options.trace_path) == disk_file) {
        error = "the trace file " + options.trace_path + " is the disk image " + options.disk_path +
                ": it would overwrite it";
        return nullptr;
    }
    if (!options.save_disk_path.empty() && !check_save_path(options, error)) return nullptr;

    // Item (3) would put its image where the trace is being written.
    if (!options.trace_path.empty() && is_written_image(options.trace_path)) {
        error = "the trace file " + options.trace_path + " is " + written_image_name +
                " in the current directory, which item (3) writes: name another trace file";
        return nullptr;
    }

    std::unique_ptr<Desk> desk(new Desk(options));
    if (!options.trace_path.empty()) {
        desk->trace_ = std::make_unique<VcdTrace>(desk->machine_.bus(), options.trace_path);
        if (!desk->trace_->ok()) {
            error = "cannot write the trace file " + options.trace_path;
            return nullptr;
        }
    }
    for (const StuckSetting& stuck : options.stuck_lines)
        desk->stuck_lines_.push_back(std::make_unique<StuckLine>(desk->machine_.bus(), stuck));
    for (const GlitchSetting& glitch : options.glitches)
        desk->glitches_.push_back(std::make_unique<LineGlitches>(desk->machine_.bus(), glitch));
    if (options.no_drive) return desk;

    desk->dos_ = make_drive_dos(std::move(*disk.image));
    desk->dos_->set_write_protected(options.write_protect);
    // Code uploaded into the drive that it cannot run stops it: say why.
    desk->dos_->board().on_stop([](const std::string& reason) {
        std::fprintf(stderr, "simulated drive: %s\n", reason.c_str());
    });
    desk->dos_->mechanics().set_power_on_track(options.head_at_track);
    desk->dos_->mechanics().power_on();
    for (const WeakSector& weak : options.weak_sectors) desk->dos_->add_weak_sector(weak);
    DriveConfig config;
    config.device = options.drive_device;
    config.timing = options.drive_timing;
    config.timing.stretch_percent = options.slow_drive_percent;
    if (options.power_on_at_ms) config.power_on = *options.power_on_at_ms * 1'000'000;
    desk->power_ = std::make_unique<DrivePower>(desk->machine_.bus(), *desk->dos_, config);
    if (options.drive_off_at) desk->power_->switch_off_at(*options.drive_off_at);
    return desk;
}

void Desk::clear_faults() {
    Bus& bus = machine_.bus();
    bus.run_until(machine_.now());
    for (auto& glitches : glitches_) glitches->stop();
    for (auto& stuck : stuck_lines_) stuck->remove();
    if (power_) power_->switch_on_at(bus.now());
}

bool Desk::finish(std::string& error) {
    machine_.bus().run_until(machine_.now());
    bool ok = true;
    if (trace_ && !trace_->close()) {
        error = "the trace file " + trace_path_ + " could not be written in full";
        ok = false;
    }
    if (!save_disk_path_.empty() && dos_) {
        // The drive goes on with what its controller was handed: those
        // writes are on the disk taken out.
        std::string why;
        if (!save_file(save_disk_path_, dos_->disk_at(never).file_bytes(), why)) {
            if (ok) error = "the disk could not be saved: " + why;
            ok = false;
        }
    }
    return ok;
}

}  // namespace sim
