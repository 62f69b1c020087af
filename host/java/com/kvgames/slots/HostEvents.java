package com.kvgames.slots;

import java.util.concurrent.ConcurrentLinkedQueue;

/**
 * Work that host threads hand to the game's main thread: the native callbacks touch the scene graph, so
 * a store answer or a dialog button that arrives on another thread waits here until the main thread runs
 * it, before the next frame. The launcher runs the queue between frames (through {@link SlotSurface});
 * tests that have no surface run it themselves.
 */
public final class HostEvents {
    private static final ConcurrentLinkedQueue<Runnable> events = new ConcurrentLinkedQueue<>();

    private HostEvents() {
    }

    /** Runs the event on the game's main thread before the next frame. Any thread. */
    public static void queue(Runnable event) {
        events.add(event);
    }

    /** How many events wait. */
    public static int pending() {
        return events.size();
    }

    /**
     * Runs the events queued so far, in order. Main thread, between frames: a new turn begins, and what
     * the host asked for the last one is asked anew. Whether there were any.
     */
    public static boolean runQueued() {
        DesktopApplications.newTurn();
        boolean ran = false;
        Runnable event;
        while ((event = events.poll()) != null) {
            ran = true;
            try {
                event.run();
            } catch (RuntimeException e) {
                System.err.println("E/HostEvents: queued event failed: " + e);
            }
        }
        return ran;
    }
}
