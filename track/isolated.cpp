#include "track/isolated.h"

#include <memory>
#include <vector>

namespace {
// The chain through NextCircuit gives the order; the store owns the circuits,
// which are deleted only all together, so handed-out pointers stay valid.
TIsolated *circuit_list_head = nullptr;
std::vector<std::unique_ptr<TIsolated>> circuit_store;
} // namespace

TIsolated::TIsolated(const std::string &name, TIsolated *next) : CircuitName(name), NextCircuit(next) {}

TIsolated *TIsolated::FindOrCreate(const std::string &name) {
    for (TIsolated *circuit = circuit_list_head; circuit != nullptr; circuit = circuit->NextCircuit) {
        if (circuit->CircuitName == name) {
            return circuit;
        }
    }
    circuit_store.push_back(std::make_unique<TIsolated>(name, circuit_list_head));
    circuit_list_head = circuit_store.back().get();
    return circuit_list_head;
}

void TIsolated::ClearList() {
    circuit_list_head = nullptr;
    circuit_store.clear();
}

TIsolated *TIsolated::Head() { return circuit_list_head; }

// not yet built
void TIsolated::AssignEvents() {}

// not yet built
void TIsolated::ChangeOccupancy(int, TDynamicObject *) {}

// not yet built
void TIsolated::ReportState(const std::string &) {}

// not yet built
void TIsolated::ReportAll() {}
