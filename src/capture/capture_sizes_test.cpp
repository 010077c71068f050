#include "capture/capture_sizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/damage_capture.h"
#include "capture/polled_capture.h"
#include "capture/video_capture_thread.h"

namespace pv::capture {
namespace {

TEST(EncodedSize, RaisesSmallRequestsAndFitsLargeOnesInto4K) {
  struct Case {
    uint32_t w, h;
    PixelSize want;
  };
  for (const Case& c : {Case{1920, 1080, {1920, 1080}}, Case{5120, 2880, {3840, 2160}}, Case{100, 100, {128, 128}},
                        Case{4000, 1000, {3840, 960}}, Case{2560, 1440, {2560, 1440}}, Case{1367, 769, {1366, 768}},
                        Case{0, 0, {128, 128}}, Case{3841, 100, {3840, 126}}, Case{100, 5000, {54, 2160}}}) {
    EXPECT_EQ(encoded_size(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
}

TEST(Bitrate, FullHdAndBelowGet12MbitAboveGet30) {
  EXPECT_EQ(recording_bitrate({1920, 1080}), 12'000'000u);
  EXPECT_EQ(recording_bitrate({1280, 720}), 12'000'000u);
  EXPECT_EQ(recording_bitrate({2560, 1440}), 30'000'000u);
  EXPECT_EQ(recording_bitrate({1922, 1080}), 30'000'000u);
}

TEST(AreaCrop, ScalesByDpiAndRoundsHalvesAwayFromZero) {
  // 300 x 200 points at (10, 20) on a 150 % display.
  EXPECT_EQ(*area_crop_box(10, 20, 300, 200, 144.0 / 96.0, {1920, 1080}), (CropBox{450, 300, 15, 30}));
  // 450.75 rounds to 451 and is made even; 300.375 rounds to 300.
  EXPECT_EQ(*area_crop_box(0, 0, 300.5, 200.25, 1.5, {2560, 1440}), (CropBox{450, 300, 0, 0}));
  // Small areas are widened to the minimum side.
  EXPECT_EQ(*area_crop_box(100, 100, 50, 50, 1.0, {1920, 1080}), (CropBox{128, 128, 100, 100}));
  // Not-a-number and huge values do not overflow.
  EXPECT_EQ(*area_crop_box(std::nan(""), -5, 200, 200, 1.0, {1920, 1080}), (CropBox{200, 200, 0, 0}));
  EXPECT_EQ(*area_crop_box(0, 0, 1e12, 1e12, 1.0, {1920, 1080}), (CropBox{1920, 1080, 0, 0}));
  EXPECT_EQ(scaled_pixels(-1e12, 1.0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(scaled_pixels(2.5, 1.0), 3);
  EXPECT_EQ(scaled_pixels(-2.5, 1.0), -3);
}

TEST(AreaCrop, EdgesNeverGiveAnEmptyCrop) {
  const PixelSize display{1920, 1080};
  struct Case {
    int32_t x, y, w, h;
    CropBox want;
  };
  for (const Case& c : {
           Case{1700, 100, 300, 200, {220, 200, 1700, 100}},   // past the right edge: cut there, even
           Case{1701, 100, 300, 200, {218, 200, 1701, 100}},   // an odd cut width is made even
           Case{1920, 100, 300, 200, {128, 200, 1792, 100}},   // at the edge: moved back inside, minimum side
           Case{5000, 5000, 300, 200, {128, 128, 1792, 952}},  // far outside: the corner
           Case{1900, 1070, 10, 10, {128, 128, 1792, 952}},
           Case{-50, -50, 300, 200, {300, 200, 0, 0}},  // before the origin
       }) {
    Result<CropBox> crop = fit_crop_box(c.x, c.y, c.w, c.h, display);
    ASSERT_TRUE(crop) << crop.error().to_string();
    EXPECT_EQ(*crop, c.want) << c.x << "," << c.y;
    EXPECT_GE(crop->width, 2u);
    EXPECT_LE(crop->x + crop->width, display.width);
    EXPECT_LE(crop->y + crop->height, display.height);
  }
  // A display smaller than the minimum gives the whole display.
  EXPECT_EQ(*fit_crop_box(50, 50, 300, 300, {100, 64}), (CropBox{100, 64, 0, 0}));
  // Nothing to record at all: refused with a clear text.
  Result<CropBox> refused = fit_crop_box(0, 0, 300, 300, {1, 1});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().to_string().find("cannot be recorded"), std::string::npos);
}

TEST(WindowCrop, UsesTheStoredBoundsRelativeToTheMonitor) {
  desktop::WindowTarget window;
  window.x = 1920 - 50;  // partly left of the second monitor
  window.y = 100;
  window.width = 100;
  window.height = 300;
  EXPECT_EQ(*dxgi_window_crop(window, 1920, 0, {1920, 1080}), (CropBox{128, 300, 0, 100}));
  window.x = 1920 + 400;
  EXPECT_EQ(*dxgi_window_crop(window, 1920, 0, {1920, 1080}), (CropBox{128, 300, 400, 100}));
  EXPECT_EQ(crop_params_text(CropBox{128, 300, 400, 100}), "(128, 300, 400, 100)");
  EXPECT_EQ(crop_params_text(std::nullopt), "None");
}

TEST(FrameInterval, IsNineTenthsOfAFrame) {
  EXPECT_EQ(wgc_min_frame_interval(30).count(), 30'000'000);
  EXPECT_EQ(wgc_min_frame_interval(1).count(), 900'000'000);
}

TEST(BackendChoice, TheSettingForcesEitherPath) {
  EXPECT_EQ(choose_capture_backend(desktop::DisplayTarget{1}, std::string("fallback")), CaptureBackend::dxgi);
  EXPECT_EQ(choose_capture_backend(desktop::DisplayTarget{1}, std::string("dxgi")), CaptureBackend::dxgi);
  EXPECT_EQ(choose_capture_backend(desktop::DisplayTarget{1}, std::string("primary")), CaptureBackend::wgc);
  EXPECT_EQ(capture_backend_name(CaptureBackend::wgc), "X11 damage capture (XDamage, MIT-SHM)");
  EXPECT_EQ(capture_backend_name(CaptureBackend::dxgi), "X11 polled capture (core protocol grabs)");
}

TEST(BackendChoice, AWaylandSessionRecordsThroughThePortal) {
  EXPECT_EQ(choose_capture_backend(desktop::DisplayTarget{1}, std::nullopt, os::SessionKind::wayland),
            CaptureBackend::portal);
  EXPECT_EQ(choose_capture_backend(desktop::WindowTarget{}, std::nullopt, os::SessionKind::wayland),
            CaptureBackend::portal);
  EXPECT_EQ(choose_capture_backend(desktop::AreaTarget{}, std::nullopt, os::SessionKind::wayland),
            CaptureBackend::portal);
  // The setting still wins, either way.
  EXPECT_EQ(choose_capture_backend(desktop::DisplayTarget{1}, std::string("fallback"), os::SessionKind::wayland),
            CaptureBackend::dxgi);
  EXPECT_EQ(choose_capture_backend(desktop::DisplayTarget{1}, std::string("portal"), os::SessionKind::x11),
            CaptureBackend::portal);
  EXPECT_EQ(capture_backend_name(CaptureBackend::portal), "Wayland screen-cast portal (PipeWire)");
}

}  // namespace
}  // namespace pv::capture
