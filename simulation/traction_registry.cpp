/*
 * Connects the overhead wire once the scenery is read. first_init gives the pieces their power
 * sources by name, joins touching ends through the grid, spreads the feed along the resulting runs
 * and lets unfed run ends borrow from fed pieces nearby. Later stages read the links that earlier
 * ones leave in the pieces, so their order is fixed.
 */
#include "simulation/traction_registry.h"

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "scene/region_grid.h"

#include <glm/geometric.hpp>

#include <limits>
#include <memory>
#include <vector>

namespace {

bool names_nothing(const std::string &name) { return name.empty() || name == "none" || name == "*"; }

void attach_sources(const traction_registry &pieces, power_source_registry &sources) {
    for (const auto &piece : pieces) {
        TTractionPowerSource *source = sources.find(piece->PowerSourceName);
        if (source == nullptr && piece->PowerSourceName != "*" && piece->PowerSourceName != "none") {
            write_error_log("Bad scenario: traction piece connected to nonexistent power source \"" +
                            piece->PowerSourceName + "\"");
            // The new source takes its supply from the first piece that names it. It is added
            // under that name, so later pieces find it and the error is logged once for each name.
            scene::node_header header;
            header.range_min = 0.0;
            header.range_max = std::numeric_limits<double>::max();
            header.name = piece->PowerSourceName;
            header.kind = "tractionpowersource";
            auto made = std::make_unique<TTractionPowerSource>(header);
            made->SetSupply(piece->NominalVoltage, piece->MaxCurrent);
            source = made.get();
            sources.add(std::move(made), piece->PowerSourceName);
        }
        if (source != nullptr) {
            piece->AttachPowerSource(source);
        }
    }
}

void join_end(const scene::region_grid &grid, TTraction &piece, int end) {
    // The end may have been filled already when another piece made the joint.
    if (piece.Neighbours[end] != nullptr) {
        return;
    }
    const glm::dvec3 &point = end == 0 ? piece.ContactPoint1 : piece.ContactPoint2;
    const scene::end_match<TTraction> found = grid.traction_end_at(point, &piece);
    if (found.piece == nullptr || (found.end != 0 && found.end != 1)) {
        return;
    }
    piece.Connect(end, found.piece, found.end);
    // Reported once, by the piece that makes the joint.
    if (piece.SectionSource != nullptr && found.piece->SectionSource != nullptr &&
        piece.SectionSource != found.piece->SectionSource) {
        // The joint is kept in spite of the message, and a piece without a section source raises
        // none.
        write_error_log("Bad scenario: faulty traction power connection at location " + format_xyz(point));
    }
}

void link_parallel(const traction_registry &pieces, TTraction &piece) {
    if (names_nothing(piece.ParallelName) || piece.Parallel != nullptr) {
        return;
    }
    TTraction *partner = pieces.find(piece.ParallelName);
    if (partner == nullptr) {
        write_error_log("Missed overhead: " + piece.ParallelName);
        return;
    }
    // Inserts the piece into a ring. If A names B, A points to B and B to A; if C then names B, C
    // takes over B's link to A and B points to C, giving B, C, A and back to B.
    piece.Parallel = partner->Parallel != nullptr ? partner->Parallel : partner;
    partner->Parallel = &piece;
}

// One borrowing attempt of a run end: true when it is done with (fed, or
// with nothing to pass a feed to), false to try again in the next pass.
bool borrow_feed(scene::region_grid &grid, TTraction &piece, bool &spread) {
    int end = -1;
    glm::dvec3 point;
    // The joined end is where a feed can be passed on, so the search for a lender starts from the
    // contact point at the other, free end.
    if (piece.Neighbours[0] != nullptr) {
        end = 0;
        point = piece.ContactPoint2;
    } else if (piece.Neighbours[1] != nullptr) {
        end = 1;
        point = piece.ContactPoint1;
    } else {
        return true;
    }
    const scene::fed_traction_result found = grid.nearest_fed_traction(point, &piece, end);
    if (found.piece == nullptr) {
        return false;
    }
    // The lender's end that qualified it: the asked one for an opposite span, else the other.
    const TTraction &lender = *found.piece;
    // For end 0, a lender running the same way lends from its end 1 and an opposite one from its
    // end 0. A dot product of 0 counts as the same way.
    const int lent = glm::dot(lender.Span, piece.Span) < 0.0 ? end : end ^ 1;
    piece.PropagateFeed(end, lender.FeedResistance[lent], lender.FeedSources[lent]);
    spread = true;
    return true;
}

} // namespace

void power_source_registry::tick_all(double dt) {
    for (const auto &source : *this) {
        source->Tick(dt);
    }
}

void traction_registry::first_init(scene::region_grid &grid, power_source_registry &sources) {
    attach_sources(*this, sources);

    // Sources must be attached by now, as the joint check compares them. The index is tested
    // before it is decremented, so piece 0 is handled and an empty registry ends the loop at once.
    for (std::size_t i = size(); i-- > 0;) {
        join_end(grid, (*this)[i], 0);
        join_end(grid, (*this)[i], 1);
    }

    for (const auto &piece : *this) {
        // The value 5 marks a candidate for borrowing. A piece with zero resistance at end 0 is
        // itself a feeding point, so it spreads its feed and loses the mark.
        if (piece->IsRunEnd()) {
            piece->FeedSearch = 5;
        }
        if (piece->FeedResistance[0] == 0.0f) {
            piece->PropagateFeed(-1, 0.0, nullptr);
            piece->FeedSearch = 0;
        }
    }

    std::vector<TTraction *> run_ends;
    for (const auto &piece : *this) {
        link_parallel(*this, *piece);
        if (piece->FeedSearch == 5) {
            run_ends.push_back(piece.get());
        }
    }

    // Each pass either feeds a run end or ends the loop, so it terminates.
    // In list order, so a run end fed early in a pass can lend to later ones.
    for (bool spread = true; spread && !run_ends.empty();) {
        spread = false;
        // Run ends still waiting are moved to the front in their old order. kept cannot overtake
        // the reading position, so no unread entry is overwritten.
        std::size_t kept = 0;
        for (TTraction *piece : run_ends) {
            if (!borrow_feed(grid, *piece, spread)) {
                run_ends[kept++] = piece;
            }
        }
        run_ends.resize(kept);
    }
}
