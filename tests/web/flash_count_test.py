#!/usr/bin/python3
"""The flash counter (scripts/flash-count.py) on made-up screens: what it counts as a flash."""
import importlib.util
import os
import unittest

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
module_source = importlib.util.spec_from_file_location(
    'flash_count', os.path.join(here, '..', '..', 'scripts', 'flash-count.py'))
flash_count = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(flash_count)

WIDTH, HEIGHT = flash_count.WIDTH, flash_count.HEIGHT
BLACK, WHITE, RED = (0, 0, 0), (255, 255, 255), (170, 0, 0)


def screen(background, square=None, colour=None):
    """A screen of one colour, with a square of another at the top left."""
    rgb = np.zeros((HEIGHT, WIDTH, 3), dtype=np.uint8)
    rgb[:, :] = background
    if square:
        rgb[:square, :square] = colour
    return flash_count.Screen(rgb)


def most_flashes(first, second, per_second, seconds=2):
    """The most flashes of any area when two screens take turns, `per_second` times each a
    second, on a 60 Hz display."""
    counter = flash_count.FlashCounter()
    turn = flash_count.REFRESH // (2 * per_second)
    for refresh in range(seconds * flash_count.REFRESH):
        counter.show(first if (refresh // turn) % 2 == 0 else second, refresh)
    return counter.most_flashes().max()


class FlashCountTest(unittest.TestCase):
    def test_what_counts_as_a_flash(self):
        light_grey = (238, 238, 238)  # relative luminance 0.85
        cases = [
            ('the whole screen black and white', screen(BLACK), screen(WHITE), 5, 5),
            ('three times a second is no more than three', screen(BLACK), screen(WHITE), 3, 3),
            # 80 x 80 pixels are less than a quarter of an area (213 x 160), 100 x 100 more.
            ('a small square', screen(BLACK), screen(BLACK, 80, WHITE), 5, 0),
            ('a square of a quarter of an area', screen(BLACK), screen(BLACK, 100, WHITE), 5, 5),
            # Dark red differs from black by less than 0.1 of luminance, but is saturated red.
            ('saturated red and black', screen(BLACK), screen(RED), 5, 5),
            ('both brighter than 0.8', screen(light_grey), screen(WHITE), 5, 0),
        ]
        for what, first, second, per_second, expected in cases:
            with self.subTest(what):
                self.assertEqual(most_flashes(first, second, per_second), expected)

    def test_the_frames_a_60_hz_screen_shows(self):
        self.assertEqual(flash_count.shown_frames(1000, 0.05), [0, 16, 33, 50])
        # Slower than the screen, each frame is shown more than once.
        self.assertEqual(flash_count.shown_frames(30, 0.05), [0, 0, 1, 1])

    def test_the_areas_cover_the_picture(self):
        places = flash_count.area_places()
        self.assertEqual(len(places), 99)
        self.assertEqual(places[0], (0, 0))
        self.assertEqual(places[-1], (WIDTH - flash_count.AREA_WIDTH,
                                      HEIGHT - flash_count.AREA_HEIGHT))


if __name__ == '__main__':
    unittest.main()
