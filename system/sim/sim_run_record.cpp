// The simulated machine and everything the run asked of it, written out as
// text, for tests that show two runs did the same (sim_snapshot.cpp compares
// only the machine, change by change).
#include <string>

#include "system/sim/sim_windows.h"

namespace {

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char byte : bytes) {
    // A plain char may be signed. Without the cast a byte such as 0xE9 could become a negative
    // index into kDigits; with it, the digits are 14 and 9, written "e9".
    const auto c = static_cast<uint8_t>(byte);
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 0xF]);
  }
  return hex;
}

// Widening to 64 signed bits lets 32-bit values of either sign print unchanged, so an access mask
// with its top bit set doesn't turn negative.
std::string Number(int64_t value) { return std::to_string(value); }

std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// Writes one line per item in a fixed order of groups, sorted where the container is sorted and
// otherwise in the order the items were added. Two runs can therefore be compared as plain
// strings. The predicate filters only the files and the logged calls; folders, links and registry
// keys are written whatever it says.
std::string SimWindows::RunRecord(const std::function<bool(TextView)>& leave_out) const {
  // An empty std::function throws when called, so it is tested first and then leaves nothing out.
  const auto left_out = [&leave_out](TextView text) { return leave_out && leave_out(text); };
  std::string out;
  const auto line = [&out](const std::string& text) { out += text + "\n"; };

  // The predicate gets the path as files_ holds it. Whether a file is loaded and who holds it are
  // not written, so runs that differ only there give the same file lines.
  for (const auto& [key, file] : files_)
    if (!left_out(key))
      line(std::string("file ") + TextToUtf8(key) + " " + Hex(file.bytes) + " ro=" + Flag(file.read_only) +
           " locked=" + Flag(file.locked) + " hidden=" + Flag(file.hidden));
  for (const Text& folder : folders_) line(std::string("folder ") + TextToUtf8(folder));
  for (const auto& [link, target] : links_)
    line(std::string("link ") + TextToUtf8(link) + " -> " + TextToUtf8(target));
  for (const auto& [link, target] : file_links_)
    line(std::string("file link ") + TextToUtf8(link) + " -> " + TextToUtf8(target));
  for (const auto& [name, stored] : second_names_)
    line(std::string("second name ") + TextToUtf8(name) + " of " + TextToUtf8(stored));
  for (const auto& [link, target] : wine_file_links_)
    line(std::string("Wine's file link ") + TextToUtf8(link) + " -> " + TextToUtf8(target));
  for (const Text& folder : admin_only_) line(std::string("admin only ") + TextToUtf8(folder));
  // Includes a root that merely got its entry when KeyOf first used it, which Snapshot skips while
  // it has no values. Two runs can thus differ here by a "key" line although no registry data
  // differs.
  for (const auto& [stored, key] : keys_) {
    line(std::string("key ") + TextToUtf8(stored) + " name=" + TextToUtf8(key.name) +
         " locked=" + Flag(key.locked));
    // Sorted by the folded name but written with the stored spelling, so a difference in letter
    // case shows in the record.
    for (const auto& [folded, value] : key.values)
      line(std::string("  value ") + TextToUtf8(value.first) + " type=" + Number(value.second.type) + " " +
           Hex(value.second.data));
  }
  for (const SimProcess& process : processes)
    line(std::string("process ") + Number(process.id) + " " + TextToUtf8(process.exe_path) +
         " running=" + Flag(process.running) + " exit=" + Number(process.exit_code));
  for (const auto& [path, loads] : font_loads)
    line(std::string("font ") + TextToUtf8(path) + " " + Number(loads));
  for (const TypeLibraryIdentity& library : registered_type_libraries)
    line(std::string("type library ") + Number(library.guid.data1) + " " + Number(library.major) + "." +
         Number(library.minor));
  for (const SimBox& box : boxes)
    line(std::string("box ") + Number(int(box.owner)) + " " + TextToUtf8(box.title) + " | " +
         TextToUtf8(box.text) + " style=" + Number(box.style) + " answer=" + Number(box.answer));
  for (const SimStart& start : starts)
    line(std::string("shell ") + TextToUtf8(start.file) + " | " + TextToUtf8(start.parameters) + " show=" +
         Number(start.show) + " elevated=" + Flag(start.elevated) + " process=" + Flag(start.want_process) +
         " open=" + Flag(start.plain_open) + " folder=" + TextToUtf8(start.folder));
  // Here the predicate sees the whole entry, not a bare path as for files, so one that compares
  // complete paths won't match an entry with other words in it.
  for (const Text& entry : log)
    if (!left_out(entry)) line(std::string("call ") + TextToUtf8(entry));
  for (const auto& [path, attempts] : delete_attempts)
    line(std::string("delete attempts ") + TextToUtf8(path) + " " + Number(attempts));
  // One line for each open, create or remove call, refused ones included, with the mask in
  // decimal: kNotify alone would read "registry access 16".
  for (uint32_t access : registry_accesses) line(std::string("registry access ") + Number(access));

  line(std::string("window created=") + Flag(window.created) + " shown=" + Flag(window.shown) +
       " visible=" + Flag(window.visible) + " taskbar=" + Flag(window.taskbar_button) +
       " on screen=" + Flag(window.ever_on_screen) + " closed=" + Flag(window.closed) +
       " close requests=" + Number(window.close_requests) + " centred=" + Flag(window.centred) + " at " +
       Number(window.left) + "," + Number(window.top) + " caption=" + TextToUtf8(window.caption));
  std::string progress;
  // Positions 0 and 50 give "progress 0 50". The line is written even without any position, as the
  // bare word.
  for (int position : window.progress_history) progress += std::string(" ") + Number(position);
  line(std::string("progress") + progress);
  for (const Text& title : application_titles) line(std::string("title ") + TextToUtf8(title));
  line(std::string("current folder ") + TextToUtf8(current_folder) +
       " redirection off=" + Flag(redirection_off));
  line(std::string("messages pumped ") + Number(message_pumps) + " sent answered " +
       Number(sent_messages_answered) + " quit=" + Flag(quit_received));
  line(std::string("restart requests ") + Number(restart_requests) + " restarting=" + Flag(restarting) +
       " association notices " + Number(association_notices));
  // The count of open keys rises in HandOut and falls in CloseRegistryKey, so anything but 0 at
  // the end of a run means a key was left open.
  line(std::string("open process handles ") + Number(open_process_handles) + " open keys " +
       Number(open_registry_keys));
  line(std::string("ended at once ") + Flag(ended_at_once));
  // RandomNumber hands this out as an unsigned 64-bit number; Number takes a signed one and would
  // show the upper half of that range as negative.
  line(std::string("next random ") + std::to_string(next_random) + " redirection trust " +
       Flag(redirection_trust));
  return out;
}
