// The shell's XML reader, which the update check feeds.
#include <cstdlib>
#include <vector>
#include "app/xmlparse.hpp"
#include "tests/fuzz/targets/fuzz_targets.hpp"

namespace tessaryne::fuzz {

namespace {

// ---- XML: every tag of the file through the reader, with the capacities
// the update check gives it.
std::string run_xml(std::span<const uint8_t> bytes) {
  const std::string path = scratch(bytes, ".xml");
  xml_file_type xml;
  xml_open(xml, path, true);
  std::vector<xml_attrib> attribs(20);
  std::vector<std::string> data(100);
  bool failed = false;
  // Each call consumes at least one byte of the file or ends the walk: a
  // reader that gives more tags than the file has bytes does not advance.
  for (std::size_t calls = 0;; ++calls) {
    if (calls > bytes.size() + 1) std::abort();
    std::string tag;
    bool end_tag = false;
    int32_t n_attribs = 0, n_data = 0;
    xml_get(xml, tag, end_tag, attribs, n_attribs, data, n_data, {.tag = 80, .attrib = 80, .data = 80});
    if (xml_error(xml)) failed = true;
    if (failed || !xml_ok(xml)) break;
  }
  if (xml.file_unit >= 0) xml_close(xml);
  return outcome(failed, "xml error");
}


constexpr fuzz_target targets[] = {{"xml", run_xml}};

}  // namespace

std::span<const fuzz_target> shell_fuzz_targets() { return targets; }

}  // namespace tessaryne::fuzz
