// A GStreamer element named `autovideoflip` for the webview's media recorder, whose video encoder asks for it
// by name; GStreamer ships one only from 1.24. It is a bin around one `videoflip` that forwards the
// `video-direction` property (the real element picks among several flip elements; one does here).
// Loaded from the program's plugin folder only when the system has no `autovideoflip` of its own.
#include <gst/gst.h>
#include <gst/video/video.h>

namespace {

struct PvAutoVideoFlip {
  GstBin parent;
  GstElement* flip;  // made per instance: looking elements up while the plugin loads blocks the scanner
};

struct PvAutoVideoFlipClass {
  GstBinClass parent_class;
};

enum { PROP_0, PROP_VIDEO_DIRECTION };

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw(ANY)"));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw(ANY)"));

void pv_video_direction_init(GstVideoDirectionInterface*) {}

G_DEFINE_TYPE_WITH_CODE(PvAutoVideoFlip, pv_auto_video_flip, GST_TYPE_BIN,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_VIDEO_DIRECTION, pv_video_direction_init))

void add_ghost(PvAutoVideoFlip* self, const char* name, GstStaticPadTemplate* templ) {
  GstPad* target = self->flip ? gst_element_get_static_pad(self->flip, name) : nullptr;
  GstPad* ghost = target ? gst_ghost_pad_new_from_template(name, target, gst_static_pad_template_get(templ))
                         : gst_ghost_pad_new_no_target_from_template(name, gst_static_pad_template_get(templ));
  if (target) gst_object_unref(target);
  gst_element_add_pad(GST_ELEMENT(self), ghost);
}

void pv_auto_video_flip_init(PvAutoVideoFlip* self) {
  self->flip = gst_element_factory_make("videoflip", "flip");
  if (self->flip) gst_bin_add(GST_BIN(self), self->flip);
  add_ghost(self, "sink", &sink_template);
  add_ghost(self, "src", &src_template);
}

void set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  auto* self = reinterpret_cast<PvAutoVideoFlip*>(object);
  if (id != PROP_VIDEO_DIRECTION) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    return;
  }
  if (self->flip) g_object_set_property(G_OBJECT(self->flip), "video-direction", value);
}

void get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  auto* self = reinterpret_cast<PvAutoVideoFlip*>(object);
  if (id != PROP_VIDEO_DIRECTION) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    return;
  }
  if (self->flip)
    g_object_get_property(G_OBJECT(self->flip), "video-direction", value);
  else
    g_value_set_enum(value, GST_VIDEO_ORIENTATION_IDENTITY);
}

void pv_auto_video_flip_class_init(PvAutoVideoFlipClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  g_object_class_override_property(object_class, PROP_VIDEO_DIRECTION, "video-direction");
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "Video flip (one flip element)", "Filter/Effect/Video",
                                        "Flips and rotates video through videoflip", "Pennyvale");
}

gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "autovideoflip", GST_RANK_NONE, pv_auto_video_flip_get_type());
}

}  // namespace

#define PACKAGE "pennyvale"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, pvautovideoflip, "autovideoflip for older GStreamer",
                  plugin_init, "1.0", "Proprietary", "pennyvale", "https://pennyvale.invalid")
