// The C interface of strovex_stream.h over the engine.
#include <string.h>

#include <new>
#include <string>

#include "engine/engine.h"
#include "engine/format.h"
#include "engine/methods.h"
#include "strovex_stream.h"

namespace {

// The smallest size field strovex_stream_push accepts, so that every field of the struct can be
// read.
constexpr size_t kFrameSizeV1 = sizeof(StrovexStreamFrame);

// Cuts the text to fit and ends it with a zero byte: a buffer of 8 gets the first 7 characters.
// Without a buffer nothing is written.
void CopyMessage(const std::string& text, char* message, size_t size) {
  if (message == nullptr || size == 0) return;
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(message, text.data(), n);
  message[n] = '\0';
}

// Runs `f` (returning a status), turning an allocation failure into one.
template <typename F>
int Guard(std::string* error, F f) {
  // Only allocation failures become a status here; any other exception passes through.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    if (error != nullptr) {
      // Storing the message may itself allocate. A second failure is swallowed, and the caller
      // still gets the status.
      try {
        *error = "out of memory";
      } catch (const std::bad_alloc&) {
      }
    }
    return STROVEX_STREAM_ERROR_NO_MEMORY;
  }
}

}  // namespace

extern "C" {

const char* strovex_stream_status_text(int status) {
  switch (status) {
    case STROVEX_STREAM_OK:
      return "success";
    case STROVEX_STREAM_AGAIN:
      return "no output ready";
    case STROVEX_STREAM_ERROR_ARGUMENT:
      return "invalid argument";
    case STROVEX_STREAM_ERROR_FORMAT:
      return "unsupported pixel format";
    case STROVEX_STREAM_ERROR_SIZE:
      return "unsupported size";
    case STROVEX_STREAM_ERROR_LAYOUT:
      return "planes cannot hold the frame";
    case STROVEX_STREAM_ERROR_NO_MEMORY:
      return "out of memory";
    case STROVEX_STREAM_ERROR_LOAD:
      return "frame could not be loaded";
    default:
      return "unknown status";
  }
}

int strovex_stream_method_count(void) { return strovex_stream::kMethodCount; }
const StrovexStreamMethod* strovex_stream_method(int index) { return strovex_stream::MethodInfo(index); }
// Compares names exactly, case included. The index found is the one strovex_stream_method takes; a
// null or unknown name gives -1.
int strovex_stream_find_method(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < strovex_stream::kMethodCount; ++i)
    if (strcmp(name, strovex_stream::MethodInfo(i)->name) == 0) return i;
  return -1;
}
int strovex_stream_default_method(void) { return strovex_stream::kMethodMotion; }

int strovex_stream_param_count(void) { return strovex_stream::kParamCount; }
const StrovexStreamParam* strovex_stream_param(int index) { return strovex_stream::ParamInfo(index); }
int strovex_stream_find_param(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < strovex_stream::kParamCount; ++i)
    if (strcmp(name, strovex_stream::ParamInfo(i)->name) == 0) return i;
  return -1;
}

const char* strovex_stream_format_name(int format) {
  // The format number is the index, so the order here must follow the format constants. Numbers
  // outside the list give null.
  static const char* const names[] = {"I420", "YV12", "NV12", "YUY2", "UYVY", "I422", "GRAY8"};
  return format >= 0 && format < static_cast<int>(sizeof(names) / sizeof(names[0])) ? names[format] : nullptr;
}

void strovex_stream_config_init(StrovexStreamConfig* config) {
  if (config == nullptr) return;
  // Zeroes first, so fields not set below start at zero; the assignments must follow it.
  memset(config, 0, sizeof(*config));
  config->size = sizeof(*config);
  config->format = STROVEX_STREAM_FORMAT_I420;
  config->method = strovex_stream_default_method();
  config->fields = STROVEX_STREAM_FIELDS_ALL;
  config->order = STROVEX_STREAM_ORDER_AUTO;
  config->mode = STROVEX_STREAM_MODE_INTERLACED;
  config->chroma = STROVEX_STREAM_CHROMA_AUTO;
  for (int p = 0; p < strovex_stream::kParamCount; ++p) config->params[p] = strovex_stream::ParamInfo(p)->default_value;
}

// Lays the planes end to end without padding. With line bytes of 640, 320, 320 and rows of 480,
// 240, 240 the offsets are 0, 307200 and 384000 and the total is 460800. Each of the three results
// may be null when not wanted.
int strovex_stream_frame_layout(int format, int32_t width, int32_t height, size_t offsets[3], int32_t strides[3],
                                size_t* bytes) {
  strovex_stream::Geometry g;
  std::string error;
  const int status = Guard(nullptr, [&] { return strovex_stream::MakeGeometry(format, width, height, &g, &error); });
  if (status != STROVEX_STREAM_OK) return status;
  size_t at = 0;
  for (int p = 0; p < 3; ++p) {
    // Entries past the format's planes are set to 0, so the caller's arrays hold no stale values.
    const bool used = p < g.planes;
    if (offsets != nullptr) offsets[p] = used ? at : 0;
    if (strides != nullptr) strides[p] = used ? static_cast<int32_t>(g.line_bytes[p]) : 0;
    if (used) at += g.line_bytes[p] * static_cast<size_t>(g.rows[p]);
  }
  if (bytes != nullptr) *bytes = at;
  return STROVEX_STREAM_OK;
}

int strovex_stream_create(const StrovexStreamConfig* config, StrovexStream** stream, char* message,
                          size_t message_size) {
  // Kept outside the guarded call, so that the reason for a failure can still be copied to the
  // caller's buffer afterwards.
  std::string error;
  if (stream == nullptr) {
    CopyMessage("no place for the stream given", message, message_size);
    return STROVEX_STREAM_ERROR_ARGUMENT;
  }
  *stream = nullptr;
  const int status = Guard(&error, [&] {
    // The configuration is dereferenced only once this check has passed.
    const int checked = strovex_stream::CheckConfig(config, &error);
    if (checked != STROVEX_STREAM_OK) return checked;
    *stream = new StrovexStream(*config);
    // All returns of the lambda must have one type, and checked is an int.
    return static_cast<int>(STROVEX_STREAM_OK);
  });
  // On success the message buffer is left as it was, so the caller should go by the status and not
  // by the text.
  if (status != STROVEX_STREAM_OK) CopyMessage(error, message, message_size);
  return status;
}

int strovex_stream_latency(const StrovexStreamConfig* config, int32_t* frames) {
  std::string error;
  // The error text is dropped; the caller learns the reason from the status alone.
  return Guard(nullptr, [&] { return strovex_stream::LatencyOf(config, frames, &error); });
}

void strovex_stream_destroy(StrovexStream* stream) { delete stream; }

const char* strovex_stream_last_error(const StrovexStream* stream) {
  // The text belongs to the stream: the pointer ends with it, and a later call that changes the
  // error can make it stale.
  return stream == nullptr ? "no stream given" : stream->error.c_str();
}

int strovex_stream_configure(StrovexStream* stream, const StrovexStreamConfig* config) {
  if (stream == nullptr) return STROVEX_STREAM_ERROR_ARGUMENT;
  return Guard(&stream->error, [&] {
    // Configure runs only on a configuration that passed, so a refused one changes nothing in the
    // stream but its error text.
    const int checked = strovex_stream::CheckConfig(config, &stream->error);
    return checked != STROVEX_STREAM_OK ? checked : stream->Configure(*config);
  });
}

int strovex_stream_push(StrovexStream* stream, const StrovexStreamFrame* frame) {
  if (stream == nullptr) return STROVEX_STREAM_ERROR_ARGUMENT;
  return Guard(&stream->error, [&] {
    // The size is tested before any other field is read, as a shorter struct may not hold them.
    if (frame == nullptr || frame->size < kFrameSizeV1) {
      stream->error = frame == nullptr ? "no frame given" : "the frame's size field is too small";
      return static_cast<int>(STROVEX_STREAM_ERROR_ARGUMENT);
    }
    // A frame refused here does not reach Push, and its release function is not called, so its
    // data stays with the caller.
    if (frame->load != nullptr && frame->release == nullptr) {
      stream->error = "a frame with a load function needs a release function";
      return static_cast<int>(STROVEX_STREAM_ERROR_ARGUMENT);
    }
    return stream->Push(*frame);
  });
}

int strovex_stream_flush(StrovexStream* stream) {
  if (stream == nullptr) return STROVEX_STREAM_ERROR_ARGUMENT;
  return Guard(&stream->error, [&] {
    stream->Flush();
    return static_cast<int>(STROVEX_STREAM_OK);
  });
}

int strovex_stream_reset(StrovexStream* stream) {
  if (stream == nullptr) return STROVEX_STREAM_ERROR_ARGUMENT;
  stream->Reset();
  return STROVEX_STREAM_OK;
}

int strovex_stream_pull(StrovexStream* stream, StrovexStreamOutput** output) {
  // Cleared before the arguments are checked, so the output is null whenever the status is not OK.
  if (output != nullptr) *output = nullptr;
  if (stream == nullptr || output == nullptr) return STROVEX_STREAM_ERROR_ARGUMENT;
  *output = stream->Pull();
  // AGAIN is no failure: nothing is ready yet. An output handed over here is the caller's to free
  // with strovex_stream_output_free.
  return *output != nullptr ? STROVEX_STREAM_OK : STROVEX_STREAM_AGAIN;
}

const StrovexStreamOutputInfo* strovex_stream_output_info(const StrovexStreamOutput* output) {
  // Points into the output, so it must not be used after the output is freed.
  return output == nullptr ? nullptr : &output->info;
}

int strovex_stream_render(StrovexStreamOutput* output, uint8_t* const planes[3], const int32_t strides[3]) {
  if (output == nullptr) return STROVEX_STREAM_ERROR_ARGUMENT;
  // Errors go to the output's own text, read with strovex_stream_output_error, and not to the
  // stream's.
  return Guard(&output->error, [&] { return output->Render(planes, strides); });
}

const char* strovex_stream_output_error(const StrovexStreamOutput* output) {
  return output == nullptr ? "no output given" : output->error.c_str();
}

void strovex_stream_output_free(StrovexStreamOutput* output) { delete output; }

}  // extern "C"
