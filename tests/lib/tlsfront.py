#!/usr/bin/env python3
"""A TLS front for a hall on loopback, as a proxy on the internet would be:

  tests/lib/tlsfront.py CERT KEY HALL_PORT

listens on 127.0.0.1 on a free port, prints "listening on PORT" once it does,
and passes each connection's bytes to and from the hall's port on 127.0.0.1.
Ends on SIGTERM.
"""
import asyncio
import signal
import ssl
import sys


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, ssl.SSLError):
        pass
    finally:
        writer.close()


async def main(cert, key, hall):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    async def serve(reader, writer):
        try:
            hreader, hwriter = await asyncio.open_connection('127.0.0.1', hall)
        except OSError:
            writer.close()
            return
        await asyncio.gather(pipe(reader, hwriter), pipe(hreader, writer))

    server = await asyncio.start_server(serve, '127.0.0.1', 0, ssl=context)
    print('listening on %d' % server.sockets[0].getsockname()[1], flush=True)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    await stop.wait()


if __name__ == '__main__':
    asyncio.run(main(sys.argv[1], sys.argv[2], int(sys.argv[3])))
