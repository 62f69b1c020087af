package com.kvgames.slots;

/**
 * The desktop's drawing surface, seen from the game as a phone's renderer: loading this class loads the
 * game's library (which runs its {@code JNI_OnLoad}), and every creation of the surface is reported to the
 * game through {@code nativeInit} with the surface's size and the host class.
 *
 * <p>The launcher owns the window and the frame loop; it calls {@link #onSurfaceCreated} when its surface
 * exists (and again whenever it is made anew) and {@link #runQueuedEvents} between frames, on the game's
 * main thread. Host code on other threads (dialog buttons) hands its callbacks to the game through
 * {@link #queueEvent}, as a phone's host does through its surface's event queue.
 */
public final class SlotSurface {
    static {
        // Linked into the launcher: the JVM finds it there as the built-in library "slotgame".
        System.loadLibrary("slotgame");
    }

    private SlotSurface() {
    }

    private static native void nativeInit(int width, int height, String hostClassName);

    /** The surface exists, width x height pixels. Main thread. */
    public static void onSurfaceCreated(int width, int height) {
        nativeInit(width, height, hostClassName());
    }

    /** The host class, JNI form: {@code slotgame.hostClass} when the launcher set it, else {@link SlotHost}. */
    public static String hostClassName() {
        String configured = System.getProperty("slotgame.hostClass");
        if (configured != null && !configured.isEmpty()) {
            return configured;
        }
        return SlotHost.class.getName().replace('.', '/');
    }

    /** Runs the event on the game's main thread before the next frame. Any thread. */
    public static void queueEvent(Runnable event) {
        HostEvents.queue(event);
    }

    /** Runs the events queued so far, in order. Main thread. Whether there were any. */
    public static boolean runQueuedEvents() {
        return HostEvents.runQueued();
    }
}
