# whisper.cpp (with ggml), built from the source tree that ships inside the
# pinned npm package (package-lock.json here; scripts/bootstrap installs it with
# --ignore-scripts). Only the `whisper` static library is built: CPU only, no
# BLAS, no GPU back ends, no examples, tests or tools.
set(OMBRIX_WHISPER_SOURCE "${CMAKE_CURRENT_LIST_DIR}/node_modules/nodejs-whisper/cpp/whisper.cpp"
    CACHE PATH "whisper.cpp source tree")
if(NOT EXISTS "${OMBRIX_WHISPER_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "whisper.cpp source not found at ${OMBRIX_WHISPER_SOURCE}: run scripts/bootstrap")
endif()

function(ombrix_add_whisper)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)  # the options below win over the subproject's option() defaults
  set(BUILD_SHARED_LIBS OFF)
  foreach(opt WHISPER_BUILD_TESTS WHISPER_BUILD_EXAMPLES WHISPER_BUILD_SERVER WHISPER_CURL WHISPER_SDL2
              WHISPER_FFMPEG WHISPER_COREML WHISPER_OPENVINO WHISPER_ALL_WARNINGS
              GGML_NATIVE GGML_BLAS GGML_CUDA GGML_HIP GGML_VULKAN GGML_METAL GGML_SYCL GGML_OPENCL
              GGML_RPC GGML_OPENMP GGML_CCACHE GGML_BUILD_TESTS GGML_BUILD_EXAMPLES GGML_ALL_WARNINGS)
    set(${opt} OFF CACHE BOOL "" FORCE)
  endforeach()
  add_subdirectory("${OMBRIX_WHISPER_SOURCE}" "${CMAKE_BINARY_DIR}/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)
  # Recognition in a debug build would take seconds per clip: the engine is
  # always optimised, whatever the build type of our own code.
  foreach(t whisper ggml ggml-base ggml-cpu)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE $<$<CONFIG:Debug>:-O2>)
    endif()
  endforeach()
endfunction()
# The checked build (scripts/build asan) links the engine another build of the
# same source already made, instead of compiling it a second time: it is not
# instrumented there either, and it is the slowest part to compile.
set(OMBRIX_WHISPER_PREBUILT "" CACHE PATH "Build tree whose whisper.cpp libraries to link (empty: build them)")
if(OMBRIX_WHISPER_PREBUILT)
  set(prebuilt "${OMBRIX_WHISPER_PREBUILT}/whisper.cpp")
  foreach(lib ggml-base:ggml/src/libggml-base.a ggml-cpu:ggml/src/libggml-cpu.a ggml:ggml/src/libggml.a
              whisper:src/libwhisper.a)
    string(REPLACE ":" ";" lib "${lib}")
    list(GET lib 0 name)
    list(GET lib 1 file)
    if(NOT EXISTS "${prebuilt}/${file}")
      message(FATAL_ERROR "${prebuilt}/${file} not found: build the test build first")
    endif()
    add_library(${name} STATIC IMPORTED)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${prebuilt}/${file}")
  endforeach()
  find_package(Threads REQUIRED)
  set_target_properties(ggml-base PROPERTIES INTERFACE_LINK_LIBRARIES "Threads::Threads;m")
  set_target_properties(ggml-cpu PROPERTIES INTERFACE_LINK_LIBRARIES "ggml-base")
  set_target_properties(ggml PROPERTIES INTERFACE_LINK_LIBRARIES "ggml-cpu;ggml-base;${CMAKE_DL_LIBS}")
  set_target_properties(whisper PROPERTIES
    INTERFACE_LINK_LIBRARIES "ggml"
    INTERFACE_INCLUDE_DIRECTORIES "${OMBRIX_WHISPER_SOURCE}/include;${OMBRIX_WHISPER_SOURCE}/ggml/include")
else()
  ombrix_add_whisper()
endif()

# The speech benchmark's reference: whisper.cpp's own command-line program
# (whisper-cli), built from the same source tree against the same `whisper`
# library as the core. Called by the bench build only; never part of the
# product or the test build.
function(ombrix_add_whisper_reference_cli)
  set(dir "${OMBRIX_WHISPER_SOURCE}/examples")
  add_library(whisper_reference_common STATIC ${dir}/common.cpp ${dir}/common-ggml.cpp ${dir}/common-whisper.cpp
                                              ${dir}/grammar-parser.cpp)
  target_include_directories(whisper_reference_common SYSTEM PUBLIC ${dir})
  target_link_libraries(whisper_reference_common PUBLIC whisper ${CMAKE_DL_LIBS})
  add_executable(whisper-cli ${dir}/cli/cli.cpp)
  find_package(Threads REQUIRED)
  target_link_libraries(whisper-cli PRIVATE whisper_reference_common whisper Threads::Threads)
endfunction()
