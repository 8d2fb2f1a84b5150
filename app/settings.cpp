// app/settings.cpp: the 23 persistent settings, their defaults and their
// traffic with the kit's settings store.
#include <cstring>

#include "app/utilities.hpp"
#include "kit/os.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

namespace {

// One row of defaults. Both value columns are present in each row, but kind decides which one is
// read and stored; the other is a filler.
struct setting_default {
  const char* name;
  int32_t kind;
  const char* text;
  int32_t value;
};

// Position i + 1 is row i.
const setting_default defaults[settings_count] = {
    /* 1*/ {"ContrastMin", setting_integer, "", 0},
    /* 2*/ {"ContrastMax", setting_integer, "", 65535},
    /* 3*/ {"Openingpath", setting_integer, "", 0},
    /* 4*/ {"PeakExp1", setting_text, "  0   0   0 255 1", 0},
    /* 5*/ {"PeakExp2", setting_text, "255 255   0 255 1", 0},
    /* 6*/ {"PeakExp3", setting_text, "  0   0 255 255 1", 0},
    /* 7*/ {"PeakExp4", setting_text, "  0 255 255 255 1", 0},
    /* 8*/ {"PeakCalcNuc", setting_text, "255 255 255 255 2", 0},
    /* 9*/ {"PeakCalcMag1", setting_text, "255   0   0 255 3", 0},
    /*10*/ {"PeakCalcMag2", setting_text, "255 255   0 255 3", 0},
    /*11*/ {"PeakCalcMag3", setting_text, "  0   0 255 255 3", 0},
    /*12*/ {"PeakCalcMag4", setting_text, "  0 255 255 255 3", 0},
    /*13*/ {"PeakTWIN2", setting_text, "255 255   0 255 2", 0},
    /*14*/ {"PeakTWIN3", setting_text, "255 255   0 255 2", 0},
    /*15*/ {"EditorPath", setting_text, "", 0},
    /*16*/ {"ImageMaxX", setting_integer, "", 2048},
    /*17*/ {"ImageMaxY", setting_integer, "", 1024},
    /*18*/ {"StereoExpSize", setting_integer, "", 20},
    /*19*/ {"StereoCalcSize", setting_integer, "", 10},
    /*20*/ {"SleepTimeImgPlay", setting_integer, "", 500},
    /*21*/ {"PointSize", setting_integer, "", 20},
    /*22*/ {"ColorTheme", setting_integer, "", 1},
    /*23*/ {"ContrastFrac", setting_integer, "", 12},
};

// Drops trailing blanks, which may pad the names and texts; leading blanks, as in the colour
// texts, stay.
std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

}  // namespace

void settingsvalue::readregistry() {
  // A blank buffer of the field's length: a stored text comes back cut to
  // 255 characters, and an empty one leaves the blanks.
  std::string buffer(setting_text_length, ' ');
  int32_t type = 0;
  kit::IOsRegistryGet(settings_key, buffer, trimmed(name), &type);
  // No entry was found, so the value already in the record stands; after initsettings that is the
  // default, such as 2048 for ImageMaxX.
  if (type <= 0) return;
  if (kind == setting_integer) {
    // Zeroed first, so an entry stored under another type gives 0 rather than the default.
    int_value = 0;
    // An integer arrives as raw bytes at the start of the text buffer, so it is copied out
    // bytewise, not parsed as digits.
    if (type == kit::reg_integer) std::memcpy(&int_value, buffer.data(), sizeof int_value);
  } else if (kind == setting_text) {
    text_value = type == kit::reg_text ? trimmed(buffer) : std::string();
  }
}

// Any kind other than integer is written as text, without its trailing blanks.
void settingsvalue::writeregistry() const {
  if (kind == setting_integer)
    kit::IOsRegistryPut(settings_key, int_value, trimmed(name), kit::reg_integer);
  else
    kit::IOsRegistryPut(settings_key, trimmed(text_value), trimmed(name), kit::reg_text);
}

// Defaults must go in before the store is read, because readregistry looks up by name, chooses by
// kind and leaves the value alone when no entry exists.
void initsettings() {
  for (int32_t i = 0; i < settings_count; ++i) {
    settingsvalue& s = settings[static_cast<std::size_t>(i)];
    s.name = defaults[i].name;
    s.kind = defaults[i].kind;
    s.text_value = defaults[i].text;
    s.int_value = defaults[i].value;
  }
  readallregistry();
}

// Does not restore defaults: a setting without an entry keeps its current value.
void readallregistry() {
  for (settingsvalue& s : settings) s.readregistry();
}

// Writes all settings, including those still at their defaults, so later reads find an entry for
// them too.
void saveallregistry() {
  for (const settingsvalue& s : settings) s.writeregistry();
}

}  // namespace tessaryne
