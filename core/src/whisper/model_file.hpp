#pragma once
// Checks that a file is a whisper model in ggml's layout before the engine
// reads it. whisper.cpp trusts its input: a truncated header loads as an empty
// model that fails later, and out-of-range values end the process. The check
// walks the whole file: header values in range, the mel filters and the
// vocabulary inside the file, then exactly the tensors the header calls for,
// each with its shape and type, ending at the end of the file. Tensor data is
// skipped, not read.
#include <expected>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace ombrix::whisper {

// The reason when the file is not a usable model.
Result<> check_model_file(const std::filesystem::path& file);

}  // namespace ombrix::whisper
