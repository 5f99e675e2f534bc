/*
 * Holds the interface texts as two compile-time tables, English and Polish, and copies one of them
 * into run-time storage when build_ui_strings() reads the configured language. The same call pairs
 * the cab control keywords with the tail of the chosen table, purely by position, to fill the
 * label map. From then on ui_string() serves texts by entry number and cab_control_label() serves
 * labels by keyword. Until that call ui_string() falls back to English, while the label map is
 * empty and gives empty labels. Nothing here locks, so the build must not run alongside lookups.
 */
#include "app/ui_strings.h"

#include "foundation/config.h"

#include <array>
#include <string_view>

// Being empty is the sign that no language has been chosen yet, and ui_string() tests for exactly
// that. Once built it holds 142 entries, numbered 0 to 141. Clearing it would bring the English
// texts back.
std::vector<std::string> ui_strings;
// The 8 is a starting number of hash buckets, not a limit: the map grows as the 96 keywords go in.
// Labels are copies of the texts, so they do not follow a later change to ui_strings.
std::unordered_map<std::string, std::string> cab_control_labels(8);

namespace {

// Keyword k is labelled by entry first_control_label + k.
constexpr std::array<std::string_view, cab_control_label_count> control_keywords{
    "mainctrl:",
    "scndctrl:",
    "shuntmodepower:",
    "dirkey:",
    "brakectrl:",
    "localbrake:",
    "manualbrake:",
    "alarmchain:",
    "brakeprofile_sw:",
    "brakeprofileg_sw:",
    "brakeprofiler_sw:",
    "maxcurrent_sw:",
    "waterpump_sw:",
    "waterpumpbreaker_sw:",
    "waterheater_sw:",
    "waterheaterbreaker_sw:",
    "watercircuitslink_sw:",
    "fuelpump_sw:",
    "oilpump_sw:",
    "motorblowersfront_sw:",
    "motorblowersrear_sw:",
    "motorblowersalloff_sw:",
    "main_off_bt:",
    "main_on_bt:",
    "security_reset_bt:",
    "releaser_bt:",
    "sand_bt:",
    "antislip_bt:",
    "horn_bt:",
    "hornlow_bt:",
    "hornhigh_bt:",
    "whistle_bt:",
    "fuse_bt:",
    "converterfuse_bt:",
    "stlinoff_bt:",
    "door_left_sw:",
    "door_right_sw:",
    "doorlefton_sw:",
    "doorrighton_sw:",
    "doorleftoff_sw:",
    "doorrightoff_sw:",
    "dooralloff_sw:",
    "departure_signal_bt:",
    "upperlight_sw:",
    "leftlight_sw:",
    "rightlight_sw:",
    "dimheadlights_sw:",
    "leftend_sw:",
    "rightend_sw:",
    "lights_sw:",
    "rearupperlight_sw:",
    "rearleftlight_sw:",
    "rearrightlight_sw:",
    "rearleftend_sw:",
    "rearrightend_sw:",
    "compressor_sw:",
    "compressorlocal_sw:",
    "converter_sw:",
    "converterlocal_sw:",
    "converteroff_sw:",
    "main_sw:",
    "radio_sw:",
    "radiochannel_sw:",
    "radiochannelprev_sw:",
    "radiochannelnext_sw:",
    "radiotest_sw:",
    "radiostop_sw:",
    "pantfront_sw:",
    "pantrear_sw:",
    "pantfrontoff_sw:",
    "pantrearoff_sw:",
    "pantalloff_sw:",
    "pantselected_sw:",
    "pantselectedoff_sw:",
    "pantcompressor_sw:",
    "pantcompressorvalve_sw:",
    "trainheating_sw:",
    "signalling_sw:",
    "door_signalling_sw:",
    "nextcurrent_sw:",
    "instrumentlight_sw:",
    "dashboardlight_sw:",
    "timetablelight_sw:",
    "cablight_sw:",
    "cablightdim_sw:",
    "battery_sw:",
    "universal0:",
    "universal1:",
    "universal2:",
    "universal3:",
    "universal4:",
    "universal5:",
    "universal6:",
    "universal7:",
    "universal8:",
    "universal9:",
};

// The position is the only link between a text and its users, so an insertion or removal must be
// made in both language tables and in the numbers of ui_text, or in control_keywords for the tail.
// Too many texts fail to compile, but too few leave empty ones at the end without an error. Equal
// labels must stay as separate entries: merging the two neighbouring "line breaker" rows would
// shift every label after them. Format entries need the same conversions in the same order in both
// languages, since the callers pass one set of values whichever table is in use.
constexpr std::array<std::string_view, ui_string_count> english{
    "Driving Aid", // 0
    "Throttle:  %2d+%d %c%s", // 1
    " Speed: %d km/h (limit %d km/h%s)%s", // 2
    ", new limit: %d km/h in %.1f km", // 3
    " Grade: %.1f%%%%", // 4
    "Brakes:  %4.1f+%-2.0f%c%s", // 5
    " Pressure: %.2f kPa (train pipe: %.2f kPa)", // 6
    "!ALERTER! ", // 7
    "!SHP!", // 8
    " Loading/unloading in progress (%d s left)", // 9
    " Another vehicle ahead (distance: %.1f m)", // 10
    "Timetable", // 11
    "Time: %d:%02d:%02d", // 12
    "(no timetable)", // 13
    "Transcripts", // 14
    "Simulation Paused", // 15
    "Resume", // 16
    "Quit", // 17
    "Name: %s%s\nLoad: %.0f %s\nStatus: %s%s\nCouplers:\n front: %s\n rear:  %s", // 18
    ", owned by: ", // 19
    "none", // 20
    "Devices: %c%c%c%c%c%c%c%c%c%c%c%c%c%c%s%s\nPower transfers: %.0f@%.0f%s%s%s%.0f@%.0f", // 21
    " radio: ", // 22
    " oil pressure: ", // 23
    "Controllers:\n master: %d(%d), secondary: %s\nEngine output: %.1f, current: %.0f\nRevolutions:\n engine: %.0f, motors: %.0f\n engine fans: %.0f, motor fans: %.0f+%.0f, cooling fans: %.0f+%.0f", // 24
    " (shunt mode)", // 25
    "\nTemperatures:\n engine: %.2f, oil: %.2f, water: %.2f%c%.2f", // 26
    "Brakes:\n train: %.2f, independent: %.2f, delay: %s, load flag: %d\nBrake cylinder pressures:\n train: %.2f, independent: %.2f, status: 0x%.2x\nPipe pressures:\n brake: %.2f (hat: %.2f), main: %.2f, control: %.2f\nTank pressures:\n auxiliary: %.2f, main: %.2f, control: %.2f", // 27
    " pantograph: %.2f%cMT", // 28
    "Forces:\n tractive: %.1f, brake: %.1f, friction: %.2f%s\nAcceleration:\n tangential: %.2f, normal: %.2f (path radius: %s)\nVelocity: %.2f, distance traveled: %.2f\nPosition: [%.2f, %.2f, %.2f]", // 29
    "expand", // 30
    "Loading", // 31
    "Loading scenery", // 32
    "Quit simulation?", // 33
    "Yes", // 34
    "No", // 35
    "General", // 36
    "Debug mode", // 37
    "Quit", // 38
    "Tools", // 39
    "Logging to log.txt", // 40
    "Screenshot", // 41
    "Windows", // 42
    "Log", // 43
    "Map", // 44
    "Mode windows", // 45
    "master controller",
    "second controller",
    "shunt mode power",
    "reverser",
    "train brake",
    "independent brake",
    "manual brake",
    "emergency brake",
    "brake acting speed",
    "brake acting speed: cargo",
    "brake acting speed: rapid",
    "motor overload relay threshold",
    "water pump",
    "water pump breaker",
    "water heater",
    "water heater breaker",
    "water circuits link",
    "fuel pump",
    "oil pump",
    "motor blowers A",
    "motor blowers B",
    "all motor blowers",
    "line breaker",
    "line breaker",
    "alerter",
    "independent brake releaser",
    "sandbox",
    "wheelspin brake",
    "horn",
    "low tone horn",
    "high tone horn",
    "whistle",
    "motor overload relay reset",
    "converter overload relay reset",
    "motor connectors",
    "left door",
    "right door",
    "left door",
    "right door",
    "left door",
    "right door",
    "all doors",
    "departure signal",
    "upper headlight",
    "left headlight",
    "right headlight",
    "headlights dimmer",
    "left marker light",
    "right marker light",
    "light pattern",
    "rear upper headlight",
    "rear left headlight",
    "rear right headlight",
    "rear left marker light",
    "rear right marker light",
    "compressor",
    "local compressor",
    "converter",
    "local converter",
    "converter",
    "line breaker",
    "radio",
    "radio channel",
    "radio channel",
    "radio channel",
    "radiostop test",
    "radiostop",
    "pantograph A",
    "pantograph B",
    "pantograph A",
    "pantograph B",
    "all pantographs",
    "selected pantograph",
    "selected pantograph",
    "pantograph compressor",
    "pantograph 3 way valve",
    "heating",
    "braking indicator",
    "door locking",
    "current indicator source",
    "instrument light",
    "dashboard light",
    "timetable light",
    "interior light",
    "interior light dimmer",
    "battery",
    "interactive part",
    "interactive part",
    "interactive part",
    "interactive part",
    "interactive part",
    "interactive part",
    "interactive part",
    "interactive part",
    "interactive part",
    "interactive part",
};

// Polish texts are UTF-8; entry 24 holds the motor-fan pair, so it takes the same
// values as the English text.
constexpr std::array<std::string_view, ui_string_count> polish{
    "Pomocnik", // 0
    "Nastawnik: %2d+%d %c%s", // 1
    " Prędkość: %d km/h (limit %d km/h%s)%s", // 2
    ", nowy limit: %d km/h za %.1f km", // 3
    " Pochylenie: %.1f%%%%", // 4
    "Hamulce: %4.1f+%-2.0f%c%s", // 5
    " Ciśnienie: %.2f kPa (przewód główny: %.2f kPa)", // 6
    "!CZUWAK!  ", // 7
    "!SHP!", // 8
    " Wsiadanie/wysiadanie pasażerów (do zakończenia %d s)", // 9
    " Inny pojazd na drodze (odległość: %.1f m)", // 10
    "Rozkład jazdy", // 11
    "Godzina: %d:%02d:%02d", // 12
    "(brak rozkładu)", // 13
    "Transkrypcje", // 14
    "Symulacja wstrzymana", // 15
    "Wznów", // 16
    "Zakończ", // 17
    "Nazwa: %s%s\nŁadunek: %.0f %s\nStatus: %s%s\nSprzęgi:\n przedni: %s\n tylny:   %s", // 18
    ", wlaściciel: ", // 19
    "wolny", // 20
    "Urządzenia: %c%c%c%c%c%c%c%c%c%c%c%c%c%c%s%s\nPrzepływ prądu: %.0f@%.0f%s%s%s%.0f@%.0f", // 21
    " radio: ", // 22
    " cisń. oleju: ", // 23
    "Nastawniki:\n glówny: %d(%d), dodatkowy: %s\nMoc silnika: %.1f, prąd silnika: %.0f\nObroty:\n silnik: %.0f, motory: %.0f, went.silnika: %.0f, went.motorów: %.0f+%.0f, went.chłodnicy: %.0f+%.0f", // 24
    " (tryb manewrowy)", // 25
    "\nTemperatury:\n silnik: %.2f, olej: %.2f, woda: %.2f%c%.2f", // 26
    "Hamulce:\n zespolony: %.2f, pomocniczy: %.2f, nastawa: %s, ładunek: %d\nCiśnienie w cylindrach:\n zespolony: %.2f, pomocniczy: %.2f, status: 0x%.2x\nCiśnienia w przewodach:\n główny: %.2f (kapturek: %.2f), zasilający: %.2f, kontrolny: %.2f\nCiśnienia w zbiornikach:\n pomocniczy: %.2f, główny: %.2f, sterujący: %.2f", // 27
    " pantograf: %.2f%cZG", // 28
    "Siły:\n napędna: %.1f, hamowania: %.1f, tarcie: %.2f%s\nPrzyśpieszenia:\n styczne: %.2f, normalne: %.2f (promień: %s)\nPrędkość: %.2f, pokonana odleglość: %.2f\nPozycja: [%.2f, %.2f, %.2f]", // 29
    "rozszerz", // 30
    "Ładowanie", // 31
    "Wczytywanie scenerii", // 32
    "Zakończyć symulację?", // 33
    "Tak", // 34
    "Nie", // 35
    "Ogólne", // 36
    "Tryb debug", // 37
    "Wyjdź", // 38
    "Narzędzia", // 39
    "Logowanie do log.txt", // 40
    "Zrzut ekranu", // 41
    "Okna", // 42
    "Log", // 43
    "Mapa", // 44
    "Okna trybu", // 45
    "nastawnik jazdy",
    "nastawnik dodatkowy",
    "sterowanie analogowe",
    "nastawnik kierunku",
    "hamulec zespolony",
    "hamulec pomocniczy",
    "hamulec ręczny",
    "hamulec bezpieczeństwa",
    "nastawa hamulca",
    "nastawa hamulca: towarowy",
    "nastawa hamulca: pośpieszny",
    "zakres prądu rozruchu",
    "pompa wody",
    "wyłącznik samoczynny pompy wody",
    "podgrzewacz wody",
    "wyłącznik samoczynny podgrzewacza wody",
    "zawór połaczenia obiegow wody",
    "pompa paliwa",
    "pompa oleju",
    "wentylatory silników trakcyjnych A",
    "wentylatory silników trakcyjnych B",
    "wszystkie wentylatory silników trakcyjnych",
    "wyłącznik szybki",
    "wyłącznik szybki",
    "czuwak",
    "odluźniacz",
    "piasecznica",
    "hamulec przeciwpoślizgowy",
    "syrena",
    "syrena (ton niski)",
    "syrena (ton wysoki)",
    "gwizdawka",
    "przekaźnik nadmiarowy silników trakcyjnych",
    "przekaźnik nadmiarowy przetwornicy",
    "styczniki liniowe",
    "drzwi lewe",
    "drzwi prawe",
    "drzwi lewe",
    "drzwi prawe",
    "drzwi lewe",
    "drzwi prawe",
    "drzwi",
    "sygnal odjazdu",
    "reflektor gorny",
    "reflektor lewy",
    "reflektor prawy",
    "przyciemnienie reflektórow",
    "sygnal lewy",
    "sygnal prawy",
    "programator świateł",
    "tylny reflektor górny",
    "tylny reflektor lewy",
    "tylny reflektor prawy",
    "tylny sygnal lewy",
    "tylny sygnal prawy",
    "sprężarka",
    "sprężarka lokalna",
    "przetwornica",
    "przetwornica lokalna",
    "przetwornica",
    "wyłącznik szybki",
    "radio",
    "kanał radia",
    "kanał radia",
    "kanał radia",
    "test radiostopu",
    "radiostop",
    "pantograf A",
    "pantograf B",
    "pantograf A",
    "pantograf B",
    "wszystkie pantografy",
    "wybrany pantograf",
    "wybrany pantograf",
    "sprężarka pantografow",
    "kurek trójdrogowy pantografow",
    "ogrzewanie pociągu",
    "sygnalizacja hamowania",
    "blokada drzwi",
    "prądy drugiego członu",
    "oświetlenie przyrządow",
    "oświetlenie pulpitu",
    "oświetlenie rozkładu jazdy",
    "oświetlenie kabiny",
    "przyciemnienie oświetlenia kabiny",
    "bateria",
    "element ruchomy",
    "element ruchomy",
    "element ruchomy",
    "element ruchomy",
    "element ruchomy",
    "element ruchomy",
    "element ruchomy",
    "element ruchomy",
    "element ruchomy",
    "element ruchomy",
};

// Ties a language code to its table. The table is held by reference, so choosing a language copies
// no texts; the arrays have static storage and outlive every use.
struct language_table {
    std::string_view code;
    const std::array<std::string_view, ui_string_count> &texts;
};

} // namespace

// Meant to run once the configuration has been read and before labels are looked up. A repeated
// call replaces all of ui_strings, which invalidates references that ui_string() returned from it,
// but leaves the labels already in the map as they were.
void build_ui_strings() {
    // A further language needs its own full table and a row here, with the array size raised to
    // match.
    const std::array<language_table, 2> languages{{{"en", english}, {"pl", polish}}};
    // Exact match: "EN" or an unknown code gives English.
    const auto *chosen = &english;
    // The codes differ, so at most one row matches and the loop needs no early exit.
    for (const language_table &language : languages) {
        if (language.code == Global.ui_language) {
            chosen = &language.texts;
        }
    }
    // The views become owned strings here. This has to come before the label loop, which reads its
    // texts from ui_strings and not from the chosen table.
    ui_strings.assign(chosen->begin(), chosen->end());
    // Keyword k takes entry 46 + k: "dirkey:" is keyword 3, so it gets entry 49, "reverser" in
    // English. The last keyword, "universal9:" with k = 95, gets entry 141, the last one, so the
    // index stays within the table just filled.
    for (std::size_t k = 0; k < control_keywords.size(); ++k) {
        // emplace() does nothing when the key is present, so a label stored earlier wins over the
        // one from the table.
        cab_control_labels.emplace(control_keywords[k], ui_strings[first_control_label + k]);
    }
}

// The match is exact, colon and letter case included: "mainctrl:" finds its label, "mainctrl" does
// not. The result is a copy, so the caller may keep it whatever happens to the map later.
std::string cab_control_label(const std::string &keyword) {
    // find() leaves the map untouched, whereas operator[] would add an empty label for each
    // unknown keyword, and build_ui_strings() would then not replace it.
    const auto found = cab_control_labels.find(keyword);
    return found != cab_control_labels.end() ? found->second : std::string();
}

// The result is a reference to stored text, so a lookup made for every drawn frame copies nothing.
// Taken from ui_strings, it is good only until that vector is next changed; the fallback and the
// empty text last as long as the program. A caller that keeps a text across a rebuild needs its
// own copy.
const std::string &ui_string(std::size_t entry) {
    // Before start-up chose a language (tests, tools) the English texts stand in,
    // so no window is left without a label.
    static const std::vector<std::string> fallback(english.begin(), english.end());
    // Decided anew on each call, so a lookup before start-up does not tie later ones to English.
    const std::vector<std::string> &texts = ui_strings.empty() ? fallback : ui_strings;
    // Static because the function returns a reference, which to an ordinary local would dangle.
    static const std::string empty;
    // Entry 141 is the last valid one and 142 already gives the empty text. The index is unsigned,
    // so a negative number converted to it becomes huge and ends up here too.
    return entry < texts.size() ? texts[entry] : empty;
}
