#pragma once
// The subtitle font: a face with Chinese and Latin glyphs, found through fontconfig and opened with FreeType,
// with a HarfBuzz font over it for shaping. One per renderer; not thread-safe (the export's blocking thread
// owns it).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_font_t;

namespace pv::export_overlays {

inline constexpr std::string_view subtitle_log_target = "vireoscope_lib::compositor::subtitle_texture";
inline constexpr std::string_view no_subtitle_font_warning =
    "No system font with Chinese glyphs was found for subtitle export";

// One font file fontconfig offers, with the face index it reports for it.
struct FontCandidate {
  std::string path;
  std::optional<uint32_t> reported_index;
  bool operator==(const FontCandidate&) const = default;
};

class SubtitleFont {
public:
  ~SubtitleFont();
  SubtitleFont(const SubtitleFont&) = delete;
  SubtitleFont& operator=(const SubtitleFont&) = delete;

  const std::string& path() const { return path_; }
  uint32_t collection_index() const { return index_; }
  // The face's own family name ("Noto Sans CJK SC").
  std::string face_family() const;

  // Sets the size every following metric, shape and rasterisation uses. Fractional sizes are kept.
  void set_pixel_size(float pixels);
  float pixel_size() const { return pixel_size_; }

  FT_FaceRec_* face() const { return face_; }
  hb_font_t* shaper() const { return shaper_; }

  // Opens face `index` of `path`; empty when FreeType cannot parse it.
  static std::unique_ptr<SubtitleFont> open(const std::string& path, uint32_t index);
  // Whether the face maps both U+4E2D and U+0041 to glyphs.
  bool covers_chinese_and_latin() const;
  // The face's glyph for a character; 0 when it has none.
  uint32_t glyph_index(char32_t code_point) const;

private:
  SubtitleFont() = default;
  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  hb_font_t* shaper_ = nullptr;
  std::string path_;
  uint32_t index_ = 0;
  float pixel_size_ = 0;
};

// The files fontconfig offers for the family, best first: for sans a bold CJK sans, then a regular one; for
// serif a CJK serif. Only faces that cover Simplified Chinese (lang zh-cn) count. Reads the fontconfig
// configuration anew on every call (FONTCONFIG_FILE is honoured).
std::vector<FontCandidate> subtitle_font_candidates(bool serif);

// The first usable face of the candidates: per file the reported index first, then indexes 0 to 15 (a parse
// failure ends that file); usable means it maps U+4E2D and U+0041. Logs "Loaded subtitle font" with `font`,
// `collection_index` and `family` for the winner, or the warning when there is none.
std::unique_ptr<SubtitleFont> open_subtitle_font(const std::vector<FontCandidate>& candidates, bool serif);

// The renderer's font: open_subtitle_font over subtitle_font_candidates.
std::unique_ptr<SubtitleFont> load_subtitle_font(bool serif);

}  // namespace pv::export_overlays
