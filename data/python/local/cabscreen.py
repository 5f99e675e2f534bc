# The demo cab's screen: speed, brake pipe pressure and tractive force as bars,
# the line breaker and converter as lamps.


class cabscreen(abstractscreenrenderer):
    def __init__(self, lookup_path):
        abstractscreenrenderer.__init__(self, lookup_path, 128, 64)

    def render(self, state):
        self.clear((10, 14, 30))
        self.bar(4, 6, 120, 10, self.number(state, "velocity") / 160.0, (60, 200, 60))
        self.bar(4, 22, 120, 10, self.number(state, "pd") / 0.6, (220, 200, 40))
        self.bar(4, 38, 120, 10, abs(self.number(state, "tractionforce")) / 300.0, (220, 90, 30))
        self.fill(4, 52, 14, 62, (40, 220, 40) if state.get("linebreaker") else (90, 20, 20))
        self.fill(20, 52, 30, 62, (40, 220, 40) if state.get("converter") else (90, 20, 20))
        return bytes(self.pixels)
