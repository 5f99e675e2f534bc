#pragma once

#include <array>
#include <string>

struct calendar_time;

// One station of a timetable. Times are hours and minutes of the scenario's
// clock; an hour below 0 means no time (an arrival hour below 0: no stop).
struct TimetableRow {
    double Kilometre = 0.0;
    double SpeedLimit = -1.0; // km/h from this station on; -1 none
    std::string Station{"nowhere"};
    // The words of the station's second line joined without blanks; an "@"
    // in it marks a reversing station.
    std::string Remark;
    int CellDigit = 1; // the 1 or 2 that closes the station's name cell
    int ArrivalHour = -1;
    int ArrivalMinute = -1;
    int DepartureHour = -1;
    int DepartureMinute = -1;
    double LineEndValue = 0.0; // the number at the end of the first or second line
};

// A train's timetable: its name, relation, header values and stations. Owned
// by its driver. Row 0 is never read from the file; stations fill rows 1 to
// StationTotal.
//
// The file is directory + Name + ".txt", a table drawn with "_", "|", "[" and
// "]", read word by word (words are separated by blanks, tabs and line ends):
//   a first line holding the top border (19 "_" or more), then "[" "Rodzaj"
//   ... "|" and the train name; a word holding "_______|"; "[", any "|", the
//   relation start; "Relacja" ... "|" and the relation end; "Wymagany" ... "|"
//   and a percentage ("60%"); "Seria" ... "|", a word and a number; a word
//   holding "[______________", after which the stations follow.
//   Each station has three lines:
//     [ km | speed | name 1 arrival | end value ]
//     [ | speed | remark words 2 departure | end value ]
//     [ | speed | ... ]
//   km, the end values and every time are optional ("|" stands for a missing
//   time; a departure "|" repeats the arrival). A time is "h.mm", or "mm" with
//   the hour of the station before. A speed number sets the line speed, which
//   an empty speed cell "|_____|" stores into this station and every one above
//   it that has none. A third line holding "_|_" (the bottom border) closes the
//   table.
// Errors: -8 the file is missing (unless the name is a speed, see Load), -5 the
// relation start is missing, -4 a station line has no "[" or the file ends
// inside a station (that station is dropped). Stations after the hundredth are
// dropped. Every error is logged with the file and line.
class TTimetable {
public:
    static constexpr int station_capacity = 100;

    explicit TTimetable(const std::string &name);

    // Every field back to its reset value, the rows to their defaults.
    void Reset(const std::string &name);
    // Reads the file named after Name from the directory (ending in "/") and
    // shifts the times by shift_minutes plus the "scenario.time.offset" setting.
    // A train whose name starts with a number between 10 and 200 (exclusive)
    // needs no file: that number becomes its route speed. The speed argument is
    // not used. True when LoadError is 0; a failed load keeps the complete
    // stations it read.
    bool Load(const std::string &directory, int shift_minutes, double unused_speed);

    std::string UpcomingStationText() const;
    void AdvanceStation();
    // Records the delay and moves the upcoming station on when the name is the
    // upcoming station's; the caller then calls AdvanceStation.
    bool ArriveAtStation(const calendar_time &clock, const std::string &name);
    // Moves the current station to the one the stop text names ("PassengerStopPoint:"
    // and the name, or the name alone), compared in lower case.
    bool SkipToStation(const std::string &stop_text);
    bool StopsAtCurrentStation() const;
    bool IsTimeToDepart(int hour, int minute) const;
    // Minutes of delay worth acting on: DelayMinutes when above 1 or below 0, else 0.
    double DepartureMargin() const;
    bool IsReversingStation() const;
    std::string RelationText() const;
    // Rows n, n - 1, ... down to 0 without a speed get the speed; stops at the
    // first row that has one.
    void FillSpeedBackwards(int row, double speed);

    // The row at the index, or a default row for an index outside the table.
    const TimetableRow &RowAt(int index) const;

    std::string Name;
    double RouteSpeed = 100.0; // km/h
    std::string RelationFrom;
    std::string RelationTo;
    double RequiredPercent = 0.0;
    std::string Series;
    double SeriesValue = 0.0;
    std::array<TimetableRow, station_capacity + 1> Rows;
    int StationTotal = 0;
    // The station the train is heading for or standing at; beyond StationTotal
    // the route has ended.
    int CurrentStation = 0;
    std::string UpcomingStation{"nowhere"};
    double DelayMinutes = 0.0; // negative: late
    int KilometreDirection = 1;
    int LoadError = 0;

private:
    // Reads the drawn table; returns the error code.
    int read_file(const std::string &text, const std::string &file_name);
    void shift_times(int shift_minutes);
};
