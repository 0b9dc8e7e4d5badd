// PNG, JPEG and TGA files for the tool's commands: read with the platform's
// picture readers wherever a BMP is read (compare, convert, info), and PNG
// written wherever a BMP is written (decode, extract, compare --heat) when
// the output's name ends in ".png".
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/whole_file.h"
#include "tools/tex/tex_commands.h"

namespace {

// Lets the tool treat PNG, JPEG and TGA files like its own bitmaps. Reading goes from whole file
// to decoded RGBA to packed 0xRRGGBB texels, and PictureAsBmp takes this one step further, to a
// temporary BMP for code that wants a path. Writing goes the other way, with the output's name
// choosing between PNG and BMP. Failures come back as false or an empty string with the message in
// the error argument.
std::vector<uint8_t> ReadBytes(const std::string& path, bool* opened) {
    std::ifstream in(path, std::ios::binary);
    *opened = static_cast<bool>(in);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    // Only the text's characters are lowered, so the ending must be passed in lower case:
    // "Out.PNG" matches ".png" but nothing matches ".PNG". The size test above keeps the start of
    // the tail inside the text.
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

bool IsPictureFile(const std::string& path) {
    unsigned char start[8] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    // The count goes along with the buffer, so a file shorter than 8 bytes is judged by what was
    // read and not by the zero padding.
    const zg::picture::Kind kind = zg::picture::KindOf(start, got, path);
    return kind == zg::picture::Kind::Png || kind == zg::picture::Kind::Jpeg || kind == zg::picture::Kind::Tga;
}

bool ReadPicture(const std::string& path, zg::picture::Picture* picture, std::string* error) {
    bool opened = false;
    const std::vector<uint8_t> bytes = ReadBytes(path, &opened);
    // The comma operator sets the message first and then yields false; the same form is used for
    // the failures below.
    if (!opened) return *error = "cannot open '" + path + "'", false;
    std::string why;
    if (!zg::picture::DecodePicture(bytes.data(), bytes.size(), path, picture, &why))
        return *error = "'" + path + "': " + why, false;
    return true;
}

bool LoadPictureTexels(const std::string& path, int level, Texels* image, std::string* error) {
    if (level != 0) return *error = "'" + path + "' has level 0 only", false;
    zg::picture::Picture picture;
    if (!ReadPicture(path, &picture, error)) return false;
    image->width = picture.width;
    image->height = picture.height;
    image->rgb.resize(static_cast<size_t>(picture.width) * picture.height);
    // Four RGBA bytes become one texel and alpha is dropped: 0x10, 0x20, 0x30, 0xFF gives
    // 0x102030.
    for (size_t i = 0; i < image->rgb.size(); ++i)
        image->rgb[i] = unsigned(picture.rgba[4 * i]) << 16 | unsigned(picture.rgba[4 * i + 1]) << 8 | picture.rgba[4 * i + 2];
    return true;
}

// Returns the path itself when no conversion is needed, leaving the temporary name untouched.
// After a conversion both hold the new file's name, and the caller has to delete that file.
std::string PictureAsBmp(const std::string& path, std::string* temporary, std::string* error) {
    if (!IsPictureFile(path)) return path;
    Texels image;
    if (!LoadPictureTexels(path, 0, &image, error)) return "";
    char name[] = "/tmp/ziggurat-tex-XXXXXX";
    // mkstemp replaces the X characters in place, so the name must be a writable array. It also
    // creates the file; the descriptor is closed because WriteBmp24 works by path.
    const int fd = mkstemp(name);
    if (fd < 0) return *error = "cannot make a temporary file", "";
    close(fd);
    *temporary = name;
    if (!WriteBmp24(*temporary, image.width, image.height, image.rgb)) {
        std::remove(temporary->c_str());
        // Clearing the name tells the caller that there is no file left to delete.
        temporary->clear();
        return *error = "cannot write a temporary file", "";
    }
    return *temporary;
}

int PictureInfo(const std::string& path) {
    zg::picture::Picture picture;
    std::string error;
    if (!ReadPicture(path, &picture, &error)) return ToolError(error);
    bool opened = false;
    // ReadPicture keeps its bytes to itself, so the file is read again for its size and kind.
    const std::vector<uint8_t> bytes = ReadBytes(path, &opened);
    std::printf("%s: %zu bytes\n  %s picture, %d x %d, %s\n", path.c_str(), bytes.size(),
                zg::picture::KindName(zg::picture::KindOf(bytes.data(), bytes.size(), path)), picture.width,
                picture.height, picture.hasAlpha ? "with alpha (not fully opaque)" : "opaque");
    return 0;
}

bool WritesPng(const std::string& path) { return EndsWithNoCase(path, ".png"); }

bool WritePicture(const std::string& path, int width, int height, const std::vector<unsigned>& rgb,
                  std::string* error) {
    if (!WritesPng(path)) return WriteBmp24(path, width, height, rgb, error);
    std::vector<uint8_t> file;
    std::string why;
    const std::vector<uint32_t> texels(rgb.begin(), rgb.end());
    // The PNG is built in memory first, so a failed encoding leaves an existing output file
    // untouched.
    if (!zg::picture::EncodePngRgb(width, height, texels, &file, &why))
        return *error = "cannot write '" + path + "': " + why, false;
    return zg::WriteWholeFile(path, file.data(), file.size(), error);
}
