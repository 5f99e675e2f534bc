#include "foundation/parser.h"

struct cParser::source_buffer {};

void set_parser_group_hooks(parser_group_hooks) {}
void reset_parser_group_hooks() {}

cParser::cParser(const std::string &source, buffertype type, std::string path, bool load_traction,
                 std::vector<std::string> parameters)
    : cParser(source, type, std::move(path), load_traction, std::move(parameters), 0) {}

cParser::cParser(const std::string &, buffertype, std::string path, bool load_traction,
                 std::vector<std::string> parameters, int depth)
    : load_traction_(load_traction), path_(std::move(path)), depth_(depth), parameters_(std::move(parameters)) {}

cParser::~cParser() = default;

bool cParser::FetchTokens(unsigned, bool, const char *) { return false; }
std::string cParser::ScanToken(bool, const char *) { return {}; }
cParser &cParser::operator>>(int &) { return *this; }
cParser &cParser::operator>>(unsigned int &) { return *this; }
cParser &cParser::operator>>(std::uint16_t &) { return *this; }
cParser &cParser::operator>>(float &) { return *this; }
cParser &cParser::operator>>(double &) { return *this; }
cParser &cParser::operator>>(std::string &) { return *this; }
cParser &cParser::operator>>(bool &) { return *this; }
const std::string &cParser::PeekToken(bool, const char *) { return peeked_; }
bool cParser::ExpectToken(std::string_view, bool, const char *) { return false; }
bool cParser::SkipToken(unsigned, bool, const char *) { return false; }
cParser &cParser::SetClearOnFetch(bool clear) { clear_on_fetch_ = clear; return *this; }
int cParser::CurrentLineNumber() const { return line_; }
std::string cParser::CurrentFileName() const { return path_ + filename_; }
int cParser::StreamProgress() const { return 0; }
int cParser::OverallProgress() const { return 0; }
