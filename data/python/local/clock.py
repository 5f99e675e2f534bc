# A round dial with hour and minute hands, from the "hour" and "min" texts.
import math


class clock(abstractscreenrenderer):
    def __init__(self, lookup_path):
        abstractscreenrenderer.__init__(self, lookup_path, 64, 64)

    def render(self, state):
        hour = self.number(state, "hour")
        minute = self.number(state, "min")
        self.clear((192, 192, 192))
        centre = self.width // 2
        radius = centre - 2
        for y in range(self.height):
            for x in range(self.width):
                d = math.hypot(x - centre, y - centre)
                if d <= radius:
                    self.put(x, y, (250, 250, 240) if d < radius - 2 else (20, 20, 20))
        for tick in range(12):
            a = tick * math.pi / 6
            self.line(int(centre + math.sin(a) * (radius - 6)), int(centre - math.cos(a) * (radius - 6)),
                      int(centre + math.sin(a) * (radius - 3)), int(centre - math.cos(a) * (radius - 3)),
                      (20, 20, 20))
        for angle, length, colour in (((hour % 12 + minute / 60.0) * math.pi / 6, radius * 0.5, (20, 20, 20)),
                                      (minute * math.pi / 30, radius * 0.8, (180, 20, 20))):
            self.line(centre, centre, int(centre + math.sin(angle) * length),
                      int(centre - math.cos(angle) * length), colour)
        return bytes(self.pixels)
