# The demo locomotive's cab screen: speed, brake pressures (MPa), the controller
# notch and direction, and the next stations of the timetable, all from the
# cab's dictionary.


class ve30screen(abstractscreenrenderer):
    # 5 x 7 glyphs, one row a number with bit 16 the leftmost column. Letters
    # are drawn in capitals; anything else shows as "?".
    GLYPHS = {
        "0": (14, 17, 19, 21, 25, 17, 14), "1": (4, 12, 4, 4, 4, 4, 14),
        "2": (14, 17, 1, 2, 4, 8, 31), "3": (31, 2, 4, 2, 1, 17, 14),
        "4": (2, 6, 10, 18, 31, 2, 2), "5": (31, 16, 30, 1, 1, 17, 14),
        "6": (6, 8, 16, 30, 17, 17, 14), "7": (31, 1, 2, 4, 8, 8, 8),
        "8": (14, 17, 17, 14, 17, 17, 14), "9": (14, 17, 17, 15, 1, 2, 12),
        "A": (14, 17, 17, 31, 17, 17, 17), "B": (30, 17, 17, 30, 17, 17, 30),
        "C": (14, 17, 16, 16, 16, 17, 14), "D": (28, 18, 17, 17, 17, 18, 28),
        "E": (31, 16, 16, 30, 16, 16, 31), "F": (31, 16, 16, 30, 16, 16, 16),
        "G": (14, 17, 16, 23, 17, 17, 15), "H": (17, 17, 17, 31, 17, 17, 17),
        "I": (14, 4, 4, 4, 4, 4, 14), "J": (7, 2, 2, 2, 2, 18, 12),
        "K": (17, 18, 20, 24, 20, 18, 17), "L": (16, 16, 16, 16, 16, 16, 31),
        "M": (17, 27, 21, 21, 17, 17, 17), "N": (17, 17, 25, 21, 19, 17, 17),
        "O": (14, 17, 17, 17, 17, 17, 14), "P": (30, 17, 17, 30, 16, 16, 16),
        "Q": (14, 17, 17, 17, 21, 18, 13), "R": (30, 17, 17, 30, 20, 18, 17),
        "S": (15, 16, 16, 14, 1, 1, 30), "T": (31, 4, 4, 4, 4, 4, 4),
        "U": (17, 17, 17, 17, 17, 17, 14), "V": (17, 17, 17, 17, 17, 10, 4),
        "W": (17, 17, 17, 21, 21, 21, 10), "X": (17, 17, 10, 4, 10, 17, 17),
        "Y": (17, 17, 17, 10, 4, 4, 4), "Z": (31, 1, 2, 4, 8, 16, 31),
        ":": (0, 12, 12, 0, 12, 12, 0), ".": (0, 0, 0, 0, 0, 12, 12),
        "-": (0, 0, 0, 31, 0, 0, 0), "/": (0, 1, 2, 4, 8, 16, 0),
        "?": (14, 17, 1, 2, 4, 0, 4), " ": (0, 0, 0, 0, 0, 0, 0),
    }
    BACKGROUND = (12, 16, 28)
    TEXT = (220, 224, 230)
    DIM = (120, 130, 150)
    # Scales of the bars: km/h and MPa.
    SPEED_SCALE = 160.0
    PRESSURE_SCALE = 1.0
    STATION_LINES = 3

    def __init__(self, lookup_path):
        abstractscreenrenderer.__init__(self, lookup_path, 256, 128)

    # Whole rows at a time: the base class's pixel loop is too slow for a
    # screen redrawn several times a second.
    def fill(self, x0, y0, x1, y1, colour):
        x0, x1 = max(0, x0), min(self.width, x1)
        if x1 <= x0:
            return
        row = bytes(colour) * (x1 - x0)
        for y in range(max(0, y0), min(self.height, y1)):
            at = (y * self.width + x0) * 3
            self.pixels[at:at + len(row)] = row

    def text(self, x, y, words, colour, scale=1):
        for character in str(words).upper():
            rows = self.GLYPHS.get(character, self.GLYPHS["?"])
            for r, bits in enumerate(rows):
                for c in range(5):
                    if bits & (16 >> c):
                        self.fill(x + c * scale, y + r * scale, x + (c + 1) * scale, y + (r + 1) * scale, colour)
            x += 6 * scale
        return x

    # NaN and infinities (a broken value) count as 0.
    @staticmethod
    def integer(state, key):
        value = abstractscreenrenderer.number(state, key)
        return int(value) if abs(value) < 1e9 else 0

    @staticmethod
    def fraction(value, scale):
        return value / scale if abs(value) < 1e9 else 0.0

    def clock(self, state):
        return "%02d:%02d:%02d" % (self.integer(state, "hours") % 24, self.integer(state, "minutes") % 60,
                                   self.integer(state, "seconds") % 60)

    def speed(self, state):
        velocity = self.number(state, "velocity")
        self.text(4, 4, "%3d" % self.integer(state, "velocity"), self.TEXT, 3)
        self.text(62, 18, "KM/H", self.DIM)
        self.text(206, 4, self.clock(state)[:5], self.DIM)
        self.bar(4, 30, 248, 6, self.fraction(velocity, self.SPEED_SCALE), (60, 200, 60))

    def pressures(self, state):
        # The driven vehicle is the consist's first entry.
        for row, (label, key, colour) in enumerate((("BP", "eimp_pn1_bp", (220, 200, 40)),
                                                    ("BC", "eimp_pn1_bc", (230, 80, 60)),
                                                    ("MR", "eimp_pn1_sp", (80, 150, 230)))):
            y = 42 + row * 10
            pressure = self.number(state, key)
            self.text(4, y, "%s %4.2f" % (label, pressure), self.TEXT)
            self.bar(52, y, 200, 7, self.fraction(pressure, self.PRESSURE_SCALE), colour)

    def controller(self, state):
        direction = self.integer(state, "direction")
        letter = "F" if direction > 0 else ("R" if direction < 0 else "N")
        x = self.text(4, 76, "CTRL %2d" % self.integer(state, "mainctrl_pos"), self.TEXT)
        self.text(x + 12, 76, "DIR " + letter, self.TEXT)
        self.fill(150, 76, 158, 83, (40, 220, 40) if state.get("linebreaker") else (90, 20, 20))
        self.fill(162, 76, 170, 83, (40, 220, 40) if state.get("converter") else (90, 20, 20))

    def stations(self, state):
        self.text(4, 90, "NEXT", self.DIM)
        self.text(40, 90, state.get("trainnumber", ""), self.DIM)
        count = self.integer(state, "train_stationcount")
        first = max(self.integer(state, "train_stationindex"), 1)
        for line, n in enumerate(range(first, min(first + self.STATION_LINES, count + 1))):
            prefix = "train_station%d_" % n
            hour, minute = self.integer(state, prefix + "dh"), self.integer(state, prefix + "dm")
            if hour < 0:
                hour, minute = self.integer(state, prefix + "ah"), self.integer(state, prefix + "am")
            when = "%02d:%02d" % (hour, minute) if hour >= 0 else "--:--"
            y = 100 + line * 9
            self.text(4, y, str(state.get(prefix + "name", ""))[:33], self.TEXT)
            self.text(220, y, when, self.TEXT)

    def render(self, state):
        self.clear(self.BACKGROUND)
        self.speed(state)
        self.pressures(state)
        self.controller(state)
        self.stations(state)
        return bytes(self.pixels)
