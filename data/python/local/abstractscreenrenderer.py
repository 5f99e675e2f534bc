# Base of the cab-screen renderers: a canvas of RGB bytes the subclasses draw on.


class abstractscreenrenderer(object):
    def __init__(self, lookup_path, width=128, height=128):
        self.lookup_path = lookup_path
        self.width = width
        self.height = height
        self.pixels = bytearray(width * height * 3)

    def get_width(self):
        return self.width

    def get_height(self):
        return self.height

    @staticmethod
    def number(state, key):
        # Values arrive as texts or numbers; anything unreadable counts as 0.
        try:
            return float(state.get(key, 0.0))
        except (TypeError, ValueError):
            return 0.0

    def clear(self, colour):
        self.pixels[:] = bytes(colour) * (self.width * self.height)

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            at = (y * self.width + x) * 3
            self.pixels[at:at + 3] = bytes(colour)

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(int(round(x0 + (x1 - x0) * i / steps)),
                     int(round(y0 + (y1 - y0) * i / steps)), colour)

    def bar(self, x, y, length, height, fraction, colour):
        fraction = min(max(fraction, 0.0), 1.0)
        self.fill(x, y, x + length, y + height, (40, 40, 40))
        self.fill(x, y, x + int(length * fraction), y + height, colour)

    def render(self, state):
        return bytes(self.pixels)
