#pragma once

#include <lib3ds/file.h>

#include <string>
#include <vector>

// The 3DS models come from the data tool's builders (tools/fixture3ds.h);
// here are the checks on them and images written with DevIL, so that no
// binary fixture is committed.

#include "tools/fixture3ds.h"

// Whether lib3ds_mesh_calculate_normals can take the mesh: it gathers the
// normals around a point in a fixed array of 128, so no point may be shared
// by more smoothed face corners than that.
bool Lib3dsCanSmooth(const Lib3dsMesh& mesh);

// Compares our smoothed normals with lib3ds's, bit for bit; on a difference
// returns false with where it is in why.
bool NormalsMatchLib3ds(Lib3dsMesh* mesh, std::string* why);

// DevIL set up as the program entry sets it up.
void InitImageLibraries();

// Writes a size x size RGB image whose first stored half of the rows is
// first and the rest second; the format follows the file extension.
bool WriteTwoToneImage(const std::string& path, int size, const unsigned char first[3],
                       const unsigned char second[3]);

// A real, decodable PNG of the given size: one bit of grey a pixel, all
// black, compressed as it is written (a 20000 x 20000 one is small).
bool WriteBlankPng(const std::string& path, unsigned width, unsigned height);

// A real CMYK JPEG (with the Adobe marker) of size x size pixels of one
// ink mix, stored inverted as the common tools store it.
bool WriteCmykJpeg(const std::string& path, int size, const unsigned char cmyk[4]);
