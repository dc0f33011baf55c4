// The option description xscreensaver-settings reads (x11/mirvakscr.xml): every
// option the module has is offered, and every flag it writes is one the module takes.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "x11/module_options.h"

namespace mirvak {
namespace {

std::string ReadConfig() { return testing::ReadWholeFile(MIRVAKSCR_CONFIG_XML); }

// Splits "--view fit" into its words.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

OptionsResult ParseWords(const std::vector<std::string>& words, ModuleOptions* options) {
  std::vector<const char*> argv = {"mirvakscr"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::string error;
  return ParseModuleOptions(static_cast<int>(argv.size()), argv.data(), options, &error);
}

TEST(ModuleConfig, EveryFlagItWritesIsAcceptedAndMeansWhatItSays) {
  const std::string xml = ReadConfig();
  ASSERT_FALSE(xml.empty()) << MIRVAKSCR_CONFIG_XML;
  EXPECT_NE(xml.find("<screensaver name=\"mirvakscr\""), std::string::npos);

  // arg-set: a whole flag; arg: a flag with % for the value.
  const std::regex arg_set("arg-set=\"([^\"]*)\"");
  const std::regex arg("[^-]arg=\"([^\"]*)\"");
  std::set<int32_t> views;
  int flags = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), arg_set); it != std::sregex_iterator(); ++it) {
    ModuleOptions options;
    ASSERT_EQ(ParseWords(Words((*it)[1]), &options), OptionsResult::kRun) << (*it)[1];
    if ((*it)[1].str().find("--view") == 0) views.insert(options.view_mode);
    if ((*it)[1] == "--invert") {
      EXPECT_EQ(options.invert, 1);
    }
    ++flags;
  }
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), arg); it != std::sregex_iterator(); ++it) {
    std::string flag = (*it)[1];
    const size_t percent = flag.find('%');
    const bool number = flag.find("--duration") == 0 || flag.find("--delay") == 0;
    const std::string value = number ? "30" : "/some/picture.jpg";
    if (percent != std::string::npos) flag.replace(percent, 1, value);
    ModuleOptions options;
    ASSERT_EQ(ParseWords(Words(flag), &options), OptionsResult::kRun) << flag;
    ++flags;
  }
  EXPECT_GE(flags, 8);
  // The default (tiled) writes no flag; the other five methods each have theirs.
  EXPECT_EQ(views, (std::set<int32_t>{0, 1, 3, 4, 5}));
  for (const char* option : {"--file %", "--duration %", "--delay %", "--invert", "--root", "--fps"}) {
    EXPECT_NE(xml.find(option), std::string::npos) << option;
  }
}

// The shape of an XScreenSaver hack's description: the shared image controls, the
// frame rate and restore period as sliders starting at the module's own defaults, "Show
// frame rate", and the "Written by ...; YEAR." line the list shows the year from.
TEST(ModuleConfig, FollowsTheHacksShape) {
  const std::string xml = ReadConfig();
  const ModuleOptions defaults;
  struct Slider {
    const char* id;
    uint32_t default_value;
    const char* label;
  };
  const Slider sliders[] = {{"delay", defaults.delay_microseconds, "Frame rate"},
                            {"duration", defaults.restore_interval_ms / 1000, nullptr}};
  for (const Slider& slider : sliders) {
    const std::regex element(std::string("<number id=\"") + slider.id + "\"([^>]*)/>");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(xml, match, element)) << slider.id;
    const std::string attributes = match[1];
    EXPECT_NE(attributes.find("type=\"slider\""), std::string::npos) << slider.id;
    EXPECT_NE(attributes.find("_low-label="), std::string::npos) << slider.id;
    EXPECT_NE(attributes.find("_high-label="), std::string::npos) << slider.id;
    EXPECT_NE(attributes.find("default=\"" + std::to_string(slider.default_value) + "\""),
              std::string::npos)
        << slider.id;
    if (slider.label != nullptr) {
      EXPECT_NE(attributes.find(std::string("_label=\"") + slider.label + "\""), std::string::npos);
    }
  }
  // A faster frame rate is a shorter delay.
  EXPECT_TRUE(std::regex_search(xml, std::regex("<number id=\"delay\"[^>]*convert=\"invert\"")));
  EXPECT_NE(xml.find("<xscreensaver-image />"), std::string::npos);
  EXPECT_NE(xml.find("_label=\"Show frame rate\" arg-set=\"--fps\""), std::string::npos);
  EXPECT_TRUE(std::regex_search(xml, std::regex("\n\\s*Written by [^;\n]+; 20[0-9][0-9]\\.\\s*</_description>")));
}

}  // namespace
}  // namespace mirvak
