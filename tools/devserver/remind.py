"""Class reminders: "class-remind" events shortly before a course starts.

The background scheduler is off unless the server is started with
--remind-minutes, so that test runs never get a reminder by accident; test
code can still trigger one for a chosen course through the control API.
"""

import datetime
import threading


def remind_data(course, minutes):
    """Event data of a reminder; "minutes" is sent as text, like every
    number the console reads."""
    return {"courseId": course.id, "minutes": str(minutes), "start": course.start,
            "end": course.end, "title": course.title, "place": course.place,
            "teacher": course.teacher}


def minutes_until(start, now):
    """Whole minutes from now to the HH:MM time start today, or None."""
    try:
        hours, minutes = (int(part) for part in start.split(":", 1))
    except ValueError:
        return None
    if not (0 <= hours < 24 and 0 <= minutes < 60):
        return None
    begin = now.replace(hour=hours, minute=minutes, second=0, microsecond=0)
    return int((begin - now).total_seconds() // 60)


def due_reminders(world, now, lead_minutes, already_sent):
    """[(sid, course, minutes)] for unmuted courses of today that start within
    lead_minutes and were not announced yet; marks them in already_sent."""
    due = []
    with world.lock:
        for sid, courses in world.timetables.items():
            for course in courses:
                if course.muted or course.day != now.isoweekday():
                    continue
                left = minutes_until(course.start, now)
                key = (sid, course.id, now.date())
                if left is not None and 0 <= left <= lead_minutes and key not in already_sent:
                    already_sent.add(key)
                    due.append((sid, course, left))
    return due


class ReminderThread(threading.Thread):
    def __init__(self, world, hub, lead_minutes, period_s=20.0):
        super().__init__(name="class-reminders", daemon=True)
        self.world, self.hub = world, hub
        self.lead_minutes, self.period_s = lead_minutes, period_s
        self.sent = set()
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.wait(self.period_s):
            for sid, course, left in due_reminders(self.world, datetime.datetime.now(),
                                                   self.lead_minutes, self.sent):
                self.hub.publish(sid, "class-remind", remind_data(course, left))

    def stop(self):
        self.stopping.set()
