// pennyvale-export-rules: a developer tool for the export rules.
//   --atlas FILE.png   writes the cursor atlas
//   --dump FILE.json   evaluates every case of a vectors file and prints the file with the C++ answers as
//                      each case's "expect" (how new cases are added: write the input, dump, check, keep)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "export/rules/cursor_atlas.h"
#include "export/rules/parity_cases.h"

namespace {

constexpr const char* kUsage =
    "usage: pennyvale-export-rules --atlas FILE.png | --dump FILE.json\n"
    "  --atlas FILE.png   write the cursor atlas (1152x384 RGBA)\n"
    "  --dump FILE.json   print a vectors file with the answers of these rules as each case's expect\n";

int write_atlas(const std::string& path) {
  const pv::export_rules::RgbaImage& atlas = pv::export_rules::cursor_atlas();
  const int ok = stbi_write_png(path.c_str(), static_cast<int>(atlas.width), static_cast<int>(atlas.height), 4,
                                atlas.pixels.data(), static_cast<int>(atlas.width * 4));
  if (!ok) {
    std::cerr << "cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

int dump_vectors(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "cannot open " << path << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Ordered, so a dumped file keeps each case's keys as written.
  nlohmann::ordered_json cases = nlohmann::ordered_json::parse(text.str(), nullptr, false);
  if (!cases.is_array()) {
    std::cerr << path << ": not a JSON array of cases\n";
    return 1;
  }
  int failures = 0;
  std::cout << "[\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    nlohmann::ordered_json& c = cases[i];
    const std::string name = c.value("name", std::string("(unnamed)"));
    if (!c.contains("fn") || !c["fn"].is_string() || !c.contains("input")) {
      std::cerr << name << ": a case needs \"fn\" and \"input\"\n";
      ++failures;
      continue;
    }
    const auto answer =
        pv::export_rules::evaluate_parity_case(c["fn"].get<std::string>(), nlohmann::json::parse(c["input"].dump()));
    if (!answer) {
      std::cerr << name << ": " << answer.error().to_string() << "\n";
      ++failures;
      continue;
    }
    if (c.contains("expect")) {
      const std::string mismatch =
          pv::export_rules::parity_mismatch(nlohmann::json::parse(c["expect"].dump()), *answer);
      if (!mismatch.empty()) std::cerr << name << ": differs from the file's expect: " << mismatch << "\n";
    }
    c["expect"] = nlohmann::ordered_json::parse(answer->dump());
    std::cout << "  " << c.dump() << (i + 1 < cases.size() ? ",\n" : "\n");
  }
  std::cout << "]\n";
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string_view option = argv[1];
  if (option == "--atlas") return write_atlas(argv[2]);
  if (option == "--dump") return dump_vectors(argv[2]);
  std::cerr << kUsage;
  return 2;
}
