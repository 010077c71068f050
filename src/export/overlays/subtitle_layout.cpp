#include "export/overlays/subtitle_layout.h"

#include <algorithm>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace pv::export_overlays {
namespace {

// One shaped glyph, before the line breaker places it.
struct ShapedGlyph {
  uint32_t glyph_id = 0;
  int32_t cluster = 0;  // UTF-16 index of the first character it comes from
  float advance = 0;
  float x_offset = 0;
  float y_offset = 0;
  bool white_space = false;
};

std::u16string to_utf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  std::u16string out(static_cast<size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  if (U_FAILURE(status)) return {};
  return out;
}

UChar32 code_point_at(const std::u16string& text, int32_t index) {
  UChar32 c = 0;
  U16_GET(text.data(), 0, index, static_cast<int32_t>(text.size()), c);
  return c;
}

bool has_han(const std::u16string& text) {
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    if (hb_unicode_script(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(c)) == HB_SCRIPT_HAN) {
      return true;
    }
  }
  return false;
}

// Runs of one script; neutral characters (spaces, punctuation, marks) join the run around them.
struct ScriptRun {
  int32_t begin = 0;
  int32_t end = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
};

std::vector<ScriptRun> script_runs(const std::u16string& text) {
  std::vector<ScriptRun> runs;
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(c));
    const bool neutral = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
    if (runs.empty()) {
      runs.push_back({start, i, script});
    } else if (neutral || script == runs.back().script) {
      runs.back().end = i;
    } else if (runs.back().script == HB_SCRIPT_COMMON || runs.back().script == HB_SCRIPT_INHERITED ||
               runs.back().script == HB_SCRIPT_UNKNOWN) {
      // A leading neutral run takes the first real script after it.
      runs.back().end = i;
      runs.back().script = script;
    } else {
      runs.push_back({start, i, script});
    }
  }
  return runs;
}

// Shapes the whole text, run by run, with the surrounding text as context. Control characters are left out.
std::vector<ShapedGlyph> shape(const SubtitleFont& font, const std::u16string& text) {
  std::vector<ShapedGlyph> glyphs;
  const hb_language_t language = hb_language_from_string(has_han(text) ? "zh-cn" : "en", -1);
  std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(), &hb_buffer_destroy);
  for (const ScriptRun& run : script_runs(text)) {
    hb_buffer_clear_contents(buffer.get());
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(run.begin), run.end - run.begin);
    hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), run.script == HB_SCRIPT_COMMON ? HB_SCRIPT_LATIN : run.script);
    hb_buffer_set_language(buffer.get(), language);
    hb_buffer_set_cluster_level(buffer.get(), HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_shape(font.shaper(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    for (unsigned i = 0; i < count; ++i) {
      const auto cluster = static_cast<int32_t>(info[i].cluster);
      const UChar32 c = code_point_at(text, cluster);
      if (u_charType(c) == U_CONTROL_CHAR) continue;
      glyphs.push_back({info[i].codepoint, cluster, static_cast<float>(pos[i].x_advance) / 64.0f,
                        static_cast<float>(pos[i].x_offset) / 64.0f, static_cast<float>(pos[i].y_offset) / 64.0f,
                        u_isUWhiteSpace(c) != 0});
    }
  }
  return glyphs;
}

// A span of glyphs between two break opportunities; `hard` when a mandatory break follows it.
struct BreakUnit {
  size_t first = 0;
  size_t last = 0;  // one past
  bool hard = false;
};

std::vector<BreakUnit> break_units(const std::u16string& text, const std::vector<ShapedGlyph>& glyphs, bool chinese) {
  std::vector<BreakUnit> units;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* breaker = ubrk_open(UBRK_LINE, chinese ? "zh" : "en", reinterpret_cast<const UChar*>(text.data()),
                                      static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status) || breaker == nullptr) {
    units.push_back({0, glyphs.size(), false});
    return units;
  }
  size_t next_glyph = 0;
  for (int32_t end = ubrk_following(breaker, 0); end != UBRK_DONE; end = ubrk_next(breaker)) {
    const int32_t rule = ubrk_getRuleStatus(breaker);
    BreakUnit unit{next_glyph, next_glyph, rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT};
    while (unit.last < glyphs.size() && glyphs[unit.last].cluster < end) ++unit.last;
    next_glyph = unit.last;
    units.push_back(unit);
  }
  ubrk_close(breaker);
  if (next_glyph < glyphs.size()) units.push_back({next_glyph, glyphs.size(), false});
  return units;
}

// Greedy line filling over the break units; each line is a range of shaped glyphs.
struct LineRange {
  size_t first = 0;
  size_t last = 0;
};

float advance_of(const std::vector<ShapedGlyph>& glyphs, size_t first, size_t last) {
  float sum = 0;
  for (size_t i = first; i < last; ++i) sum += glyphs[i].advance;
  return sum;
}

// The end of the range once trailing white space is left out.
size_t trim_trailing_space(const std::vector<ShapedGlyph>& glyphs, size_t first, size_t last) {
  while (last > first && glyphs[last - 1].white_space) --last;
  return last;
}

std::vector<LineRange> fill_lines(const std::vector<ShapedGlyph>& glyphs, const std::vector<BreakUnit>& units,
                                  float max_width) {
  std::vector<LineRange> lines;
  bool open = false;
  LineRange line;
  float width = 0;  // advance of the open line, trailing space included
  const auto finish = [&] {
    line.last = trim_trailing_space(glyphs, line.first, line.last);
    lines.push_back(line);
    open = false;
    width = 0;
  };
  const auto start = [&](size_t at) {
    line = {at, at};
    open = true;
    width = 0;
  };
  for (const BreakUnit& unit : units) {
    const float visible = advance_of(glyphs, unit.first, trim_trailing_space(glyphs, unit.first, unit.last));
    if (open && line.last > line.first && width + visible > max_width) finish();
    if (!open) start(unit.first);
    if (line.last == line.first && visible > max_width) {
      // Too wide on its own: break it between characters (every glyph cluster is a place to break).
      for (size_t i = unit.first; i < unit.last; ++i) {
        if (line.last > line.first && !glyphs[i].white_space && width + glyphs[i].advance > max_width) {
          finish();
          start(i);
        }
        line.last = i + 1;
        width += glyphs[i].advance;
      }
    } else {
      line.last = unit.last;
      width += advance_of(glyphs, unit.first, unit.last);
    }
    if (unit.hard) finish();
  }
  if (open && line.last > line.first) finish();
  return lines;
}

}  // namespace

std::vector<LaidLine> layout_subtitle_text(SubtitleFont& font, std::string_view text, float origin_x, float max_width,
                                           float line_height_factor) {
  const std::u16string utf16 = to_utf16(text);
  const std::vector<ShapedGlyph> glyphs = shape(font, utf16);
  const std::vector<LineRange> ranges = fill_lines(glyphs, break_units(utf16, glyphs, has_han(utf16)), max_width);

  FT_Face face = font.face();
  const float ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  const float line_step = static_cast<float>(face->size->metrics.height) / 64.0f * line_height_factor;
  std::vector<LaidLine> lines;
  lines.reserve(ranges.size());
  for (size_t index = 0; index < ranges.size(); ++index) {
    const LineRange& range = ranges[index];
    const float line_width = advance_of(glyphs, range.first, range.last);
    const float baseline = static_cast<float>(index) * line_step + ascender;
    float pen = origin_x + (max_width - line_width) / 2.0f;
    LaidLine line;
    line.glyphs.reserve(range.last - range.first);
    for (size_t i = range.first; i < range.last; ++i) {
      const ShapedGlyph& g = glyphs[i];
      LaidGlyph laid{g.glyph_id, pen + g.x_offset, baseline - g.y_offset, 0, 0};
      // Loading the outline presets the bitmap's box exactly as rasterising it will produce it.
      if (FT_Load_Glyph(face, g.glyph_id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        const FT_GlyphSlotRec* slot = face->glyph;
        laid.x += static_cast<float>(slot->bitmap_left);
        laid.y -= static_cast<float>(slot->bitmap_top);
        laid.width = static_cast<int32_t>(slot->bitmap.width);
        laid.height = static_cast<int32_t>(slot->bitmap.rows);
      }
      line.glyphs.push_back(laid);
      pen += g.advance;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace pv::export_overlays
