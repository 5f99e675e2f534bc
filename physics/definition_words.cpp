/*
 * Looks up engine, power and supply words for callers holding a string; unlisted words give 0.
 */
#include "physics/definition_words.h"

int engine_kind_from_name(const std::string &word) { return code_of(engine_kind_words, word); }

int power_kind_from_name(const std::string &word) { return code_of(power_kind_words, word); }

int power_supply_kind_from_name(const std::string &word) { return code_of(power_supply_kind_words, word); }
