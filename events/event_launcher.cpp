#include "events/event_launcher.h"

TEventLauncher::TEventLauncher(const scene::node_header &header) : scene::basic_node(header) {}

// not yet built
bool TEventLauncher::ReadDefinition(cParser &) { return true; }

// not yet built
int TEventLauncher::KeyCode(int) { return 0; }

// not yet built
bool TEventLauncher::IsTimeOnly() const { return false; }

// not yet built
bool TEventLauncher::TriggerFired() { return false; }

// not yet built
bool TEventLauncher::ConditionMet() const { return true; }

// not yet built
float TEventLauncher::compute_radius() { return 0.0f; }

void TEventLauncher::write_cache_body(std::ostream &) const {}

void TEventLauncher::read_cache_body(std::istream &) {}

// not yet built
void TEventLauncher::write_definition_body(std::ostream &) const {}
