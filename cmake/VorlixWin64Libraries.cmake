# The Windows build's libraries: static archives that scripts/windows.sh
# cross-builds into VORLIX_WIN64_PREFIX. Each is imported under the same
# target name that the Linux build gets from pkg-config, so the engine's
# target_link_libraries lines stay the same on both systems.
if(NOT VORLIX_WIN64_PREFIX)
  message(FATAL_ERROR "VORLIX_WIN64_PREFIX is not set: build for Windows with scripts/windows.sh")
endif()
set(_win64_lib ${VORLIX_WIN64_PREFIX}/lib)
set(_win64_include ${VORLIX_WIN64_PREFIX}/include)

# vorlix_win64_import(TARGET ARCHIVES a.a b.a [SYSTEM x y] [DEFINES D]
#                     [INCLUDES dir]) imports static archives in link order,
# followed by the Windows system libraries they call.
function(vorlix_win64_import target)
  cmake_parse_arguments(I "" "" "ARCHIVES;SYSTEM;DEFINES;INCLUDES" ${ARGN})
  set(archives)
  foreach(archive ${I_ARCHIVES})
    if(NOT EXISTS ${_win64_lib}/${archive})
      message(FATAL_ERROR "${_win64_lib}/${archive} is missing: run scripts/windows.sh")
    endif()
    list(APPEND archives ${_win64_lib}/${archive})
  endforeach()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_win64_include};${I_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${archives};${I_SYSTEM}"
    INTERFACE_COMPILE_DEFINITIONS "${I_DEFINES}")
endfunction()

vorlix_win64_import(PkgConfig::GLFW ARCHIVES libglfw3.a SYSTEM gdi32 opengl32)
vorlix_win64_import(PkgConfig::GLEW ARCHIVES libglew32.a SYSTEM opengl32 DEFINES GLEW_STATIC)
vorlix_win64_import(PkgConfig::GLU SYSTEM glu32 opengl32)
# ILUT's header includes <windows.h>; its user-interface macros (MessageBox,
# LoadImage, ...) would rename our own names, so that part stays out. The
# platform layer's Windows files ask for it back.
vorlix_win64_import(PkgConfig::DEVIL
  ARCHIVES libILUT.a libILU.a libDevIL.a libpng16.a libjpeg.a libz.a
  SYSTEM glu32 opengl32 DEFINES IL_STATIC_LIB WIN32_LEAN_AND_MEAN NOMINMAX NOUSER)
vorlix_win64_import(PkgConfig::VORBIS ARCHIVES libvorbisfile.a libvorbisenc.a libvorbis.a libogg.a)
vorlix_win64_import(PkgConfig::OGG ARCHIVES libogg.a)
# Our own WinMain is the entry point: SDL's main wrapper stays out.
vorlix_win64_import(PkgConfig::SDL2 ARCHIVES libSDL2.a
  INCLUDES ${_win64_include}/SDL2
  SYSTEM setupapi winmm imm32 ole32 oleaut32 version uuid advapi32 shell32 user32 gdi32 kernel32
  DEFINES SDL_MAIN_HANDLED)
vorlix_win64_import(lib3ds::lib3ds ARCHIVES lib3ds.a)
# The video export (FFmpeg) is not part of the Windows build.
add_library(PkgConfig::FFMPEG INTERFACE IMPORTED)

# MinGW's GCC checks `format(printf)` declarations against Microsoft's
# runtime, which knows no %zu; C++ code here calls MinGW's own C99 printf
# family (libstdc++ turns it on), and the Linux build checks our formats.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-Wno-format>)
# MinGW's math.h names M_PI under -std=c++17 only when asked.
add_compile_definitions(_USE_MATH_DEFINES)

# One self-contained program: the C and C++ runtimes and winpthread are
# linked in, so the zip needs no DLLs beside vorlix.exe.
add_link_options(-static -static-libgcc -static-libstdc++)
