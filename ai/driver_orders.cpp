/*
 * Keeps the driver's orders in a fixed row of slots and acts on the one at OrderCursor. OrdersInit
 * fills the list through OrderPush, which appends at OrderEnd, while OrderNext overwrites a slot
 * at or after the cursor. The jump methods move the cursor and hand over to ApplyCurrentOrder,
 * which sets flags, lights and the wanted direction. Slot 0 is the idle slot and stored orders
 * begin at slot 1, so OrdersClear must run before the first push.
 */
#include "ai/auto_driver.h"

#include "ai/timetable.h"
#include "foundation/config.h"
#include "foundation/log.h"

#include <string>

const char *order_name(unsigned code) {
    // Tested before the switch because the direction bit can be combined with a driving order;
    // such a combination is logged as a change of direction alone.
    if ((code & order_code::change_direction) != 0) {
        return "Change_direction";
    }
    switch (code) {
    case order_code::wait_for_orders:
        return "Wait_for_orders";
    case order_code::prepare_engine:
        return "Prepare_engine";
    case order_code::release_engine:
        return "Release_engine";
    case order_code::connect:
        return "Connect";
    case order_code::disconnect:
        return "Disconnect";
    case order_code::shunt:
        return "Shunt";
    case order_code::obey_train:
        return "Obey_train";
    case order_code::jump_to_first_order:
        return "Jump_to_first_order";
    default:
        return "Undefined";
    }
}

void TAutoDriver::OrdersClear() {
    OrderCursor = 0;
    OrderEnd = 1;
    Orders.fill(order_code::wait_for_orders);
    write_log("--> OrdersClear");
}

// After OrdersClear, a first push of prepare_engine fills slot 1 and moves OrderEnd to 2. Pushing
// it again stores nothing and OrderEnd stays at 2.
void TAutoDriver::OrderPush(unsigned code) {
    int i = OrderEnd;
    // A preparatory order at the cursor stays where it is.
    if (OrderEnd == OrderCursor && current_order() < order_code::shunt) {
        ++i;
    }
    // Checked before OrderEnd is written, so a refused order leaves the list as it was.
    if (i >= order_slots) {
        refuse_order("OrderPush", code);
        return;
    }
    OrderEnd = i;
    // The last stored order is not repeated.
    if (Orders[i - 1] != code) {
        Orders[i] = code;
        OrderEnd = i + 1;
    }
    log_operation(std::string("--> OrderPush: [") + order_name(code) + "]");
}

// Does nothing when the order is already current. With the cursor on a preparatory order in slot 1
// and a driving order in slot 2, a new driving order overwrites slot 2 and OrderEnd becomes 3,
// where the next push continues.
void TAutoDriver::OrderNext(unsigned code) {
    if (current_order() == code) {
        return;
    }
    // A driving order replaces the first driving order at or after the cursor;
    // a preparatory one lands on its own earlier copy or the first driving or free slot.
    int i = OrderCursor == 0 ? 1 : OrderCursor;
    while (i < order_slots && Orders[i] != order_code::wait_for_orders && Orders[i] < order_code::shunt &&
           (code >= order_code::shunt || Orders[i] != code)) {
        ++i;
    }
    if (i >= order_slots) {
        refuse_order("OrderNext", code);
        return;
    }
    // Leaves the idle slot only once a place is found, so a refusal moves nothing. The order is
    // not applied here.
    if (OrderCursor == 0) {
        OrderCursor = 1;
    }
    Orders[i] = code;
    OrderEnd = i + 1;
    log_operation("--> OrderNext");
}

void TAutoDriver::JumpToFirstOrder() {
    OrderCursor = 1;
    if (OrderEnd == 0) {
        OrderEnd = 1;
    }
    ApplyCurrentOrder();
    log_operation("--> JumpToFirstOrder");
}

// At wait_for_orders the cursor stays put, yet applying that order still clears the whole list.
// From the last slot the cursor wraps to slot 0.
void TAutoDriver::JumpToNextOrder() {
    unsigned &order = current_order();
    if (order != order_code::wait_for_orders) {
        if ((order & order_code::change_direction) != 0 && order != order_code::change_direction) {
            // A combined order first becomes its driving part.
            order &= ~order_code::change_direction;
            ApplyCurrentOrder();
            return;
        }
        OrderCursor = (OrderCursor + 1) % order_slots;
    }
    ApplyCurrentOrder();
    log_operation("--> JumpToNextOrder");
}

void TAutoDriver::ApplyCurrentOrder() {
    const unsigned order = current_order();
    if (order != order_code::obey_train) {
        FrontLightsWanted = -1;
        RearLightsWanted = -1;
    }
    if ((order & (order_code::connect | order_code::shunt | order_code::obey_train)) != 0) {
        ScanConsist(0);
    }
    if ((order & (order_code::connect | order_code::shunt)) != 0) {
        DriveFlags |= drive_flags::doors_to_close;
    }
    // The driving part of a combined order waits until JumpToNextOrder removes this bit and
    // applies the rest.
    if ((order & order_code::change_direction) != 0) {
        TravelDirectionWanted = -TravelDirection;
        return;
    }
    switch (order) {
    case order_code::wait_for_orders:
        OrdersClear();
        break;
    case order_code::connect:
        DriveFlags &= ~drive_flags::train_running;
        break;
    case order_code::disconnect:
        if (UncoupleCount < 0) {
            UncoupleCount = 0;
        }
        break;
    case order_code::obey_train:
        DriveFlags |= drive_flags::train_running;
        break;
    default:
        break;
    }
}

void TAutoDriver::LogOrders() {
    write_log("Orders for " + VehicleName() + ":");
    for (int slot = 0; slot < order_slots; ++slot) {
        std::string line = std::to_string(slot) + ": " + order_name(Orders[slot]);
        if (slot == OrderCursor) {
            line += " <-";
        }
        write_log(line);
        // The first free slot after the stored orders ends the list.
        if (slot > 0 && Orders[slot] == order_code::wait_for_orders) {
            break;
        }
    }
}

// A start_speed of 0 builds the list without starting it. With a timetable, 0.01 puts shunting
// first; 40 clears the stopped flag and goes on to SetSpeedCommand as the speed. Timetable must
// not be null: having none is expressed by the name "none".
void TAutoDriver::OrdersInit(double start_speed) {
    OrdersClear();
    OrderPush(order_code::prepare_engine);
    const TTimetable &timetable = *Timetable;
    if (timetable.Name != "none") {
        const bool reverses = (DriveFlags & drive_flags::reverses_without_uncoupling) != 0;
        if ((start_speed > 0.0 && start_speed < 0.02) ||
            (timetable.IsReversingStation() && reverses && timetable.RelationFrom == timetable.Rows[1].Station)) {
            OrderPush(order_code::shunt);
        } else {
            OrderPush(order_code::obey_train);
        }
        if (DebugModeFlag) {
            write_log("/* Timetable: " + timetable.RelationText());
        }
        // With StationTotal 2, an '@' in row 1 only and a train that reverses without uncoupling,
        // a normal start fills slots 1 to 5: prepare_engine, obey_train, change_direction,
        // obey_train, shunt.
        for (int i = 0; i <= timetable.StationTotal; ++i) {
            const TimetableRow &row = timetable.RowAt(i);
            if (DebugModeFlag) {
                write_log(row.Station + " " + std::to_string(row.ArrivalHour) + ":" + std::to_string(row.ArrivalMinute) +
                          ", " + std::to_string(row.DepartureHour) + ":" + std::to_string(row.DepartureMinute) + " " +
                          row.Remark);
            }
            if (row.Remark.find('@') == std::string::npos) {
                continue;
            }
            if (reverses) {
                OrderPush(order_code::change_direction);
            } else {
                OrderPush(order_code::disconnect);
                OrderPush(order_code::shunt);
            }
            if (i < timetable.StationTotal) {
                OrderPush(order_code::obey_train);
            }
        }
        if (DebugModeFlag) {
            write_log("*/");
        }
        // If the last row already ended in a shunt, OrderPush drops this repeat.
        OrderPush(order_code::shunt);
    } else if (start_speed > 0.05) {
        OrderPush(order_code::shunt);
    }
    if (start_speed != 0.0) {
        DriveFlags |= drive_flags::departure_pending;
        if (start_speed >= 1.0 || start_speed < 0.02) {
            DriveFlags &= ~drive_flags::stopped;
        } else {
            DriveFlags |= drive_flags::stopped;
        }
        JumpToFirstOrder();
    }
    if (start_speed >= 1.0) {
        SetSpeedCommand(start_speed, -1.0, 0);
    } else {
        SetSpeedCommand(0.0, 0.0, 1);
    }
    write_log("--> OrdersInit");
    if (DebugModeFlag) {
        LogOrders();
    }
}

void TAutoDriver::log_operation(const std::string &line) {
    write_log(line);
    LogOrders();
}

void TAutoDriver::refuse_order(const char *operation, unsigned code) {
    write_error_log(std::string("--> ") + operation + ": [" + order_name(code) + "] refused, the " +
                    std::to_string(order_slots) + " order slots of " + VehicleName() + " are full");
}
