#include "os/gpu/gl_device.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace pv::os::gpu {
namespace {

constexpr const char* no_adapter_text = "Failed to find suitable GPU adapter";

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string egl_failure(const char* call) {
  return std::string(call) + " failed (EGL error " + hex(eglGetError()) + ")";
}

std::string gl_string(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

std::string size_text(uint32_t width, uint32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

Result<GLuint> compile(GLenum stage, std::string_view source, const char* stage_name) {
  GLuint shader = glCreateShader(stage);
  const GLchar* text = source.data();
  GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled) return shader;
  GLint log_length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
  std::string log(static_cast<size_t>(std::max(log_length, 1)), '\0');
  glGetShaderInfoLog(shader, log_length, nullptr, log.data());
  glDeleteShader(shader);
  return Error(std::string("Failed to compile the ") + stage_name + " shader: " + log.c_str());
}

Result<GLuint> link(std::initializer_list<GLuint> shaders) {
  GLuint program = glCreateProgram();
  for (GLuint shader : shaders) glAttachShader(program, shader);
  glLinkProgram(program);
  for (GLuint shader : shaders) glDeleteShader(shader);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  GLint log_length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &log_length);
  std::string log(static_cast<size_t>(std::max(log_length, 1)), '\0');
  glGetProgramInfoLog(program, log_length, nullptr, log.data());
  glDeleteProgram(program);
  return Error(std::string("Failed to link the GPU program: ") + log.c_str());
}

}  // namespace

GlTexture::~GlTexture() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (name_) glDeleteTextures(1, &name_);
}

GlProgram::~GlProgram() {
  if (name_) glDeleteProgram(name_);
}

GlBuffer::~GlBuffer() {
  if (name_) glDeleteBuffers(1, &name_);
}

Result<std::unique_ptr<GlDevice>> GlDevice::open() {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return Error("EGL offers no eglGetPlatformDisplayEXT").context(no_adapter_text);
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return Error(egl_failure("eglGetPlatformDisplayEXT")).context(no_adapter_text);
  EGLint major = 0, minor = 0;
  // The display stays initialised for the rest of the process: eglTerminate would pull it from under any
  // other device of the process.
  if (!eglInitialize(display, &major, &minor)) return Error(egl_failure("eglInitialize")).context(no_adapter_text);
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return Error(egl_failure("eglBindAPI")).context(no_adapter_text);
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return Error(egl_failure("eglCreateContext (OpenGL ES 3.1)")).context(no_adapter_text);
  std::unique_ptr<GlDevice> device(new GlDevice());
  device->display_ = display;
  device->context_ = context;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    return Error(egl_failure("eglMakeCurrent")).context(no_adapter_text);
  device->adapter_ = {gl_string(GL_RENDERER), gl_string(GL_VENDOR), gl_string(GL_VERSION)};
  glGenVertexArrays(1, &device->vertex_array_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return device;
}

GlDevice::~GlDevice() {
  if (!context_) return;
  auto display = static_cast<EGLDisplay>(display_);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_));
  if (vertex_array_) glDeleteVertexArrays(1, &vertex_array_);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, static_cast<EGLContext>(context_));
}

std::string GlDevice::adapter_text() const {
  return adapter_.renderer + ", " + adapter_.vendor + ", " + adapter_.version;
}

Status GlDevice::make_current() {
  if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                      static_cast<EGLContext>(context_)))
    return Error(egl_failure("eglMakeCurrent"));
  return ok();
}

Result<std::unique_ptr<GlTexture>> GlDevice::create_texture(uint32_t width, uint32_t height, PixelOrder order,
                                                            GlTextureUse use) {
  if (width == 0 || height == 0 || width > max_gl_texture_side || height > max_gl_texture_side)
    return Error("Texture size " + size_text(width, height) + " is not supported: each side must be 1 to " +
                 std::to_string(max_gl_texture_side) + " pixels");
  if (use.storage && order != PixelOrder::rgba) return Error("A storage texture must hold RGBA pixels");
  static std::atomic<uint64_t> serials{0};
  std::unique_ptr<GlTexture> texture(new GlTexture());
  texture->serial_ = ++serials;
  texture->width_ = width;
  texture->height_ = height;
  texture->order_ = order;
  glGenTextures(1, &texture->name_);
  glBindTexture(GL_TEXTURE_2D, texture->name_);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (order == PixelOrder::bgra) {
    // Bytes B, G, R, A land in the R, G, B, A slots; sampling swaps the first and third back.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
  }
  if (use.render_target) {
    glGenFramebuffers(1, &texture->framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, texture->framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name_, 0);
    GLenum state = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (state != GL_FRAMEBUFFER_COMPLETE)
      return Error("Render target " + size_text(width, height) + " is incomplete (" + hex(state) + ")");
  }
  if (GLenum failure = glGetError(); failure != GL_NO_ERROR)
    return Error("Failed to create a " + size_text(width, height) + " texture (GL error " + hex(failure) + ")");
  return texture;
}

Status GlDevice::upload(GlTexture& texture, std::span<const uint8_t> pixels, size_t row_pitch) {
  size_t row_bytes = static_cast<size_t>(texture.width_) * 4;
  if (row_pitch < row_bytes || row_pitch % 4 != 0 || pixels.size() < row_pitch * (texture.height_ - 1) + row_bytes)
    return Error("The pixels do not fill the " + size_text(texture.width_, texture.height_) + " texture");
  glBindTexture(GL_TEXTURE_2D, texture.name_);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(row_pitch / 4));
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(texture.width_), static_cast<GLsizei>(texture.height_),
                  GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return ok();
}

Status GlDevice::upload_region(GlTexture& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                               std::span<const uint8_t> pixels) {
  if (x + width > texture.width_ || y + height > texture.height_ || pixels.size() < size_t{width} * height * 4)
    return Error("The region does not fit the " + size_text(texture.width_, texture.height_) + " texture");
  if (width == 0 || height == 0) return ok();
  glBindTexture(GL_TEXTURE_2D, texture.name_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return ok();
}

Result<std::unique_ptr<GlProgram>> GlDevice::create_render_program(std::string_view vertex_source,
                                                                   std::string_view fragment_source) {
  PV_TRY(GLuint vertex, compile(GL_VERTEX_SHADER, vertex_source, "vertex"));
  auto fragment = compile(GL_FRAGMENT_SHADER, fragment_source, "fragment");
  if (!fragment) {
    glDeleteShader(vertex);
    return std::move(fragment).error();
  }
  PV_TRY(GLuint name, link({vertex, *fragment}));
  std::unique_ptr<GlProgram> program(new GlProgram());
  program->name_ = name;
  return program;
}

Result<std::unique_ptr<GlProgram>> GlDevice::create_compute_program(std::string_view source) {
  PV_TRY(GLuint shader, compile(GL_COMPUTE_SHADER, source, "compute"));
  PV_TRY(GLuint name, link({shader}));
  std::unique_ptr<GlProgram> program(new GlProgram());
  program->name_ = name;
  program->compute_ = true;
  return program;
}

Result<std::unique_ptr<GlBuffer>> GlDevice::create_uniform_buffer(size_t bytes) {
  std::unique_ptr<GlBuffer> buffer(new GlBuffer());
  buffer->size_ = bytes;
  glGenBuffers(1, &buffer->name_);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer->name_);
  glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
  if (GLenum failure = glGetError(); failure != GL_NO_ERROR)
    return Error("Failed to create a uniform buffer of " + std::to_string(bytes) + " bytes (GL error " + hex(failure) +
                 ")");
  return buffer;
}

void GlDevice::write_buffer(GlBuffer& buffer, std::span<const uint8_t> bytes) {
  glBindBuffer(GL_UNIFORM_BUFFER, buffer.name_);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(std::min(bytes.size(), buffer.size_)), bytes.data());
}

void GlDevice::bind_inputs(uint32_t program, uint32_t uniforms, std::span<const SampledTexture> textures) {
  glUseProgram(program);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms);
  for (const auto& binding : textures) {
    glActiveTexture(GL_TEXTURE0 + binding.unit);
    glBindTexture(GL_TEXTURE_2D, binding.texture ? binding.texture->name_ : 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

void GlDevice::draw_strip(const GlProgram& program, GlTexture& target, const GlBuffer& uniforms,
                          std::span<const SampledTexture> textures) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer_);
  glViewport(0, 0, static_cast<GLsizei>(target.width_), static_cast<GLsizei>(target.height_));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  bind_inputs(program.name_, uniforms.name_, textures);
  glBindVertexArray(vertex_array_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlDevice::draw_strip_in(const GlProgram& program, GlTexture& target, const GlBuffer& uniforms,
                             std::span<const SampledTexture> textures, PixelBox box) {
  const uint32_t x = std::min(box.x, target.width_), y = std::min(box.y, target.height_);
  const uint32_t width = std::min(box.width, target.width_ - x), height = std::min(box.height, target.height_ - y);
  if (width == 0 || height == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer_);
  glViewport(0, 0, static_cast<GLsizei>(target.width_), static_cast<GLsizei>(target.height_));
  glEnable(GL_SCISSOR_TEST);
  glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  bind_inputs(program.name_, uniforms.name_, textures);
  glBindVertexArray(vertex_array_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlDevice::dispatch(const GlProgram& program, const GlBuffer& uniforms, std::span<const SampledTexture> textures,
                        std::span<const StorageImage> images, uint32_t groups_x, uint32_t groups_y) {
  bind_inputs(program.name_, uniforms.name_, textures);
  for (const auto& image : images)
    glBindImageTexture(image.unit, image.texture->name_, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
  glDispatchCompute(groups_x, groups_y, 1);
  glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
}

Status GlDevice::read_back(const GlTexture& target, Texture2D& destination) {
  const auto& desc = destination.desc();
  if (!target.framebuffer_) return Error("Only a render target can be read back");
  if (desc.width != target.width_ || desc.height != target.height_ || desc.format != Format::b8g8r8a8_unorm)
    return Error("The read-back frame is " + size_text(desc.width, desc.height) + ", the render target " +
                 size_text(target.width_, target.height_));
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer_);
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(destination.row_pitch() / 4));
  glReadPixels(0, 0, static_cast<GLsizei>(target.width_), static_cast<GLsizei>(target.height_), GL_BGRA_EXT,
               GL_UNSIGNED_BYTE, destination.pixels(0).data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (GLenum failure = glGetError(); failure != GL_NO_ERROR)
    return Error("Failed to read back the " + size_text(target.width_, target.height_) + " frame (GL error " +
                 hex(failure) + ")");
  return ok();
}

void GlDevice::finish() { glFinish(); }

}  // namespace pv::os::gpu
