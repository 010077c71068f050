#include "export/overlays/subtitle_font.h"

#include <algorithm>
#include <cmath>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "diagnostics/diagnostic_log.h"

namespace pv::export_overlays {
namespace {

// Collections hold at most this many faces worth trying.
constexpr uint32_t max_collection_index = 15;
constexpr const char* chinese_lang = "zh-cn";

// Appends the zh-cn faces of one fontconfig query, in fontconfig's order, skipping files already listed.
void add_candidates(FcConfig* config, const char* family, int weight, std::vector<FontCandidate>& out) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(chinese_lang));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcLangSetDestroy(langs);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  if (fonts == nullptr) return;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcLangSet* covered = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &covered) != FcResultMatch) continue;
    if (FcLangSetHasLang(covered, reinterpret_cast<const FcChar8*>(chinese_lang)) != FcLangEqual) continue;
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) continue;
    FontCandidate candidate{reinterpret_cast<const char*>(file), std::nullopt};
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index >= 0) {
      // The low 16 bits are the face; the high ones name a variable-font instance.
      candidate.reported_index = static_cast<uint32_t>(index) & 0xFFFFu;
    }
    const bool listed =
        std::any_of(out.begin(), out.end(), [&](const FontCandidate& c) { return c.path == candidate.path; });
    if (!listed) out.push_back(std::move(candidate));
  }
  FcFontSetDestroy(fonts);
}

}  // namespace

SubtitleFont::~SubtitleFont() {
  if (shaper_ != nullptr) hb_font_destroy(shaper_);
  if (face_ != nullptr) FT_Done_Face(face_);
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

std::unique_ptr<SubtitleFont> SubtitleFont::open(const std::string& path, uint32_t index) {
  std::unique_ptr<SubtitleFont> font(new SubtitleFont());
  if (FT_Init_FreeType(&font->library_) != 0) {
    font->library_ = nullptr;
    return nullptr;
  }
  if (FT_New_Face(font->library_, path.c_str(), static_cast<FT_Long>(index), &font->face_) != 0) {
    font->face_ = nullptr;
    return nullptr;
  }
  font->path_ = path;
  font->index_ = index;
  font->set_pixel_size(32);
  return font;
}

bool SubtitleFont::covers_chinese_and_latin() const { return glyph_index(0x4E2D) != 0 && glyph_index(0x0041) != 0; }

uint32_t SubtitleFont::glyph_index(char32_t code_point) const { return FT_Get_Char_Index(face_, code_point); }

std::string SubtitleFont::face_family() const { return face_->family_name != nullptr ? face_->family_name : ""; }

void SubtitleFont::set_pixel_size(float pixels) {
  pixel_size_ = pixels;
  const auto size_26_6 = static_cast<FT_F26Dot6>(std::lround(std::max(pixels, 1.0f) * 64.0f));
  FT_Set_Char_Size(face_, 0, size_26_6, 72, 72);
  if (shaper_ == nullptr) {
    // The shaper reads the face's size on creation and after hb_ft_font_changed.
    shaper_ = hb_ft_font_create_referenced(face_);
    hb_ft_font_set_load_flags(shaper_, FT_LOAD_NO_HINTING);
  } else {
    hb_ft_font_changed(shaper_);
  }
}

std::vector<FontCandidate> subtitle_font_candidates(bool serif) {
  std::vector<FontCandidate> out;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return out;
  if (serif) {
    add_candidates(config, "serif", FC_WEIGHT_REGULAR, out);
  } else {
    add_candidates(config, "sans-serif", FC_WEIGHT_BOLD, out);
    add_candidates(config, "sans-serif", FC_WEIGHT_REGULAR, out);
  }
  FcConfigDestroy(config);
  return out;
}

std::unique_ptr<SubtitleFont> open_subtitle_font(const std::vector<FontCandidate>& candidates, bool serif) {
  const char* family = serif ? "serif" : "sans";
  const auto loaded = [&](std::unique_ptr<SubtitleFont> font) {
    diagnostics::log_info(subtitle_log_target, "Loaded subtitle font",
                          {diagnostics::field("font", font->path()),
                           diagnostics::field("collection_index", static_cast<uint64_t>(font->collection_index())),
                           diagnostics::field("family", family)});
    return font;
  };
  for (const FontCandidate& candidate : candidates) {
    if (candidate.reported_index) {
      auto font = SubtitleFont::open(candidate.path, *candidate.reported_index);
      if (font && font->covers_chinese_and_latin()) return loaded(std::move(font));
    }
    for (uint32_t index = 0; index <= max_collection_index; ++index) {
      if (candidate.reported_index == index) continue;
      auto font = SubtitleFont::open(candidate.path, index);
      if (!font) break;
      if (font->covers_chinese_and_latin()) return loaded(std::move(font));
    }
  }
  diagnostics::log_warn(subtitle_log_target, no_subtitle_font_warning);
  return nullptr;
}

std::unique_ptr<SubtitleFont> load_subtitle_font(bool serif) {
  return open_subtitle_font(subtitle_font_candidates(serif), serif);
}

}  // namespace pv::export_overlays
