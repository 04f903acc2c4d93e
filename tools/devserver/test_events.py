import datetime
import unittest

import remind
from events import CLOSE, EventHub, format_event
from harness import ServerCase, parse_block
from state import Course, World


class FormatTest(unittest.TestCase):
    def test_blocks_parse_back_to_name_and_data(self):
        cases = [("message", {"text": "中文", "n": 1}), ("x", "a\nb\nc"), ("", "plain"),
                 ("room", ["l", 2])]
        for name, data in cases:
            with self.subTest(name=name):
                block = format_event(name, data).decode("utf-8")
                self.assertTrue(block.endswith("\n\n"))
                self.assertEqual(block.count("\n\n"), 1)
                got_name, got_data = parse_block(block[:-2])
                self.assertEqual(got_name, name or "message")
                expected = data if isinstance(data, str) else format_event("", data).decode()[6:-2]
                self.assertEqual(got_data, expected)
                self.assertNotIn("\\u", block)


class HubTest(unittest.TestCase):
    def test_publish_close_and_counts(self):
        hub = EventHub()
        a1, a2, b = hub.open("a", "t1"), hub.open("a", "t2"), hub.open("b", "t3")
        self.assertEqual(hub.counts(), {"a": 2, "b": 1})
        self.assertEqual(hub.publish("a", "e", "1"), 2)
        self.assertEqual(hub.broadcast("e", "2"), 3)
        self.assertEqual(hub.close_user("a", "t2"), 1)
        self.assertEqual(hub.counts(), {"a": 1, "b": 1})
        self.assertEqual(hub.publish("a", "e", "3"), 1)
        chunks = []
        while (chunk := a2.next_chunk(0)) is not None:
            chunks.append(chunk)
        self.assertEqual(chunks[-1], CLOSE)
        self.assertEqual(len(chunks), 3)  # "1", "2", then the close marker
        self.assertEqual(hub.close_all(), 2)
        self.assertEqual(hub.counts(), {})
        self.assertIs(b.next_chunk(0) is not None, True)


class KeepAliveTest(ServerCase):
    keepalive_s = 0.2

    def test_idle_stream_gets_keepalive_comments_only(self):
        reader = self.stream(self.token("2024001"))
        self.wait_until(lambda: bytes(reader.raw).count(b": ka\n\n") >= 2)
        self.assertEqual(reader.drain(0.05), [])
        self.assertTrue(reader.headers["Content-Type"].startswith("text/event-stream"))

    def test_closed_client_is_forgotten(self):
        reader = self.stream(self.token("2024001"))
        reader.close()
        self.wait_until(lambda: self.control("GET", "streams")["total"] == 0)


class ReminderTest(unittest.TestCase):
    def setUp(self):
        self.world = World()
        # A Wednesday at 07:52.
        self.now = datetime.datetime(2024, 5, 8, 7, 52)
        self.world.timetables = {"s1": [
            Course("c1", "soon", day=3, start="08:00"),
            Course("c2", "muted", day=3, start="08:00", muted=True),
            Course("c3", "other day", day=4, start="08:00"),
            Course("c4", "later", day=3, start="09:00"),
            Course("c5", "past", day=3, start="07:00"),
            Course("c6", "bad time", day=3, start="8点"),
        ]}

    def test_only_unmuted_courses_of_today_within_the_lead_are_due(self):
        sent = set()
        due = remind.due_reminders(self.world, self.now, 10, sent)
        self.assertEqual([(sid, c.id, left) for sid, c, left in due], [("s1", "c1", 8)])
        self.assertEqual(remind.due_reminders(self.world, self.now, 10, sent), [])

    def test_event_data_uses_texts(self):
        data = remind.remind_data(self.world.timetables["s1"][0], 8)
        self.assertEqual((data["minutes"], data["start"], data["title"]), ("8", "08:00", "soon"))


if __name__ == "__main__":
    unittest.main()
